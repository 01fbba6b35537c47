#include "HelpViewer.h"

#include "DarkPalette.h"
#include "ProgramIcon.h"
#include "Twips.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

const QString Title = u"Web Tavrin Help"_s;
// The key word id of the contents page.
const QString ContentsId = u"contents"_s;

// The collection and search index of one help file, in the cache: each path has its own, so two
// copies of the program (an installed one and a build) never re-register each other's file.
QString collectionFolderFor(const QFileInfo &helpFile)
{
    const QByteArray key
        = QCryptographicHash::hash(helpFile.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(u"help/"_s + QString::fromLatin1(key));
}

} // namespace

int helpTopicOf(const QWidget *focus)
{
    for (const QWidget *control = focus; control; control = control->parentWidget()) {
        bool ok = false;
        const int topic = control->property(HelpTopicProperty).toInt(&ok);
        if (ok && topic > 0)
            return topic;
        if (control->isWindow())
            break;
    }
    return 0;
}

// --- The topic pane ------------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QHelpEngineCore *engine, QWidget *parent)
    : QTextBrowser(parent)
    , m_engine(engine)
    , m_dark(isDarkPalette(palette()))
{
    // Links between topics are followed here; anything else goes to the desktop's own program.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::handleAnchorClicked);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() != u"qthelp")
        return QTextBrowser::loadResource(type, name);
    if (type == QTextDocument::StyleSheetResource)
        return styleSheetFor(m_engine->fileData(name), m_dark);
    return m_engine->fileData(name);
}

QByteArray HelpBrowser::styleSheetFor(QByteArrayView css, bool dark)
{
    static constexpr QByteArrayView DarkBlock("@media (prefers-color-scheme: dark)");
    const qsizetype block = css.indexOf(DarkBlock);
    if (block < 0)
        return css.toByteArray();
    QByteArray sheet = css.first(block).toByteArray();
    if (!dark)
        return sheet;
    // The block's rules, up to the brace that closes it (the end of the text if none does).
    const qsizetype open = css.indexOf('{', block + DarkBlock.size());
    if (open < 0)
        return sheet;
    int depth = 1;
    qsizetype end = open + 1;
    for (; end < css.size() && depth > 0; ++end) {
        if (css[end] == '{')
            ++depth;
        else if (css[end] == '}')
            --depth;
    }
    sheet += '\n';
    sheet += css.sliced(open + 1, end - open - 1 - (depth == 0 ? 1 : 0));
    return sheet;
}

void HelpBrowser::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // The desktop changed its look: the page is shown again in the new one.
    if (event->type() == QEvent::PaletteChange && isDarkPalette(palette()) != m_dark) {
        m_dark = !m_dark;
        if (!source().isEmpty()) {
            document()->clear();
            reload();
        }
    }
}

void HelpBrowser::handleAnchorClicked(const QUrl &link)
{
    const QUrl target = source().resolved(link);
    if (target.scheme() == u"qthelp")
        setSource(target);
    else
        QDesktopServices::openUrl(target);
}

// --- The viewer ----------------------------------------------------------------------------------

HelpViewer::HelpViewer(const QString &helpFile, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"HelpViewer"_s);
    setWindowTitle(Title);
    setWindowIcon(ProgramIcon::icon());
    resize(880, 600);

    if (openHelpFile(helpFile)) {
        createControls();
        return;
    }
    // Nothing to browse: should the window be shown all the same, it says why.
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(m_problem, this);
    message->setObjectName(u"problem"_s);
    message->setWordWrap(true);
    layout->addWidget(message);
}

HelpViewer::~HelpViewer()
{
    // The engine goes before its widgets: a view outlives its model safely, but the search
    // results widget deletes the search engine it still sees, and the engine's own handlers reach
    // the contents and index widgets it made.
    delete m_engine;
}

bool HelpViewer::openHelpFile(const QString &helpFile)
{
    const QFileInfo file(helpFile);
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    if (!file.exists()) {
        m_problem = u"The help file %1 is missing."_s.arg(shown);
        return false;
    }
    const QString helpNamespace = file.isFile() && file.isReadable()
        ? QHelpEngineCore::namespaceName(file.absoluteFilePath())
        : QString();
    if (helpNamespace.isEmpty()) {
        m_problem = u"The help file %1 cannot be read."_s.arg(shown);
        return false;
    }

    const QString folder = collectionFolderFor(file);
    if (!QDir().mkpath(folder)) {
        m_problem = u"The help file %1 cannot be shown: the folder %2 for its index cannot be "
                    u"made."_s.arg(shown, QDir::toNativeSeparators(folder));
        return false;
    }
    m_engine = new QHelpEngine(QDir(folder).filePath(u"tavrin.qhc"_s), this);
    m_engine->setReadOnly(false);
    // The search engine indexes whatever each setup registers, so it has to exist first.
    m_engine->searchEngine();
    const auto failed = [&] {
        m_problem = u"The help file %1 cannot be shown: %2"_s.arg(shown, m_engine->error());
        delete m_engine;
        m_engine = nullptr;
        return false;
    };
    if (!m_engine->setupData())
        return failed();

    // Qt's collection notices a help file that changed since it was registered (another size or
    // time, as after an update of the program) and reads it again, index and search included.
    if (m_engine->registeredDocumentations().contains(helpNamespace)
        && QFileInfo(m_engine->documentationFileName(helpNamespace)) == file)
        return true;

    for (const QString &old : m_engine->registeredDocumentations())
        m_engine->unregisterDocumentation(old);
    if (!m_engine->registerDocumentation(file.absoluteFilePath()) || !m_engine->setupData())
        return failed();
    return true;
}

void HelpViewer::createControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *buttons = new QHBoxLayout;
    m_back = createToolButton(u"back"_s, u"&Back"_s, QStyle::SP_ArrowBack);
    m_back->setEnabled(false);
    m_forward = createToolButton(u"forward"_s, u"&Forward"_s, QStyle::SP_ArrowForward);
    m_forward->setEnabled(false);
    m_home = createToolButton(u"home"_s, u"&Contents"_s, QStyle::SP_DirHomeIcon);
    for (QToolButton *button : { m_back, m_forward, m_home })
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(u"splitter"_s);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(u"tabs"_s);
    m_tabs->setAccessibleName(u"Help navigation"_s);
    QHelpContentWidget *contents = m_engine->contentWidget();
    contents->setObjectName(u"contents"_s);
    contents->setAccessibleName(u"Contents"_s);
    m_tabs->addTab(contents, u"C&ontents"_s);
    m_tabs->addTab(createIndexTab(), u"&Index"_s);
    m_tabs->addTab(createSearchTab(), u"&Search"_s);

    m_topic = new HelpBrowser(m_engine, splitter);
    m_topic->setObjectName(u"topic"_s);
    m_topic->setAccessibleName(u"Help topic"_s);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_topic);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 260, 620 });

    connect(m_back, &QToolButton::clicked, m_topic, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_topic, &QTextBrowser::forward);
    // The browser keys for Back and Forward work wherever the focus is in the window.
    connect(new QShortcut(QKeySequence::Back, this), &QShortcut::activated, m_back,
        &QToolButton::click);
    connect(new QShortcut(QKeySequence::Forward, this), &QShortcut::activated, m_forward,
        &QToolButton::click);
    connect(m_home, &QToolButton::clicked, this, &HelpViewer::showContents);
    connect(m_topic, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_topic, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_topic, &QTextBrowser::sourceChanged, this, &HelpViewer::handleSourceChanged);
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpViewer::showPage);
    // The help is small: every topic in sight at once.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, contents,
        &QTreeView::expandAll);
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this,
        [this] { handleSourceChanged(m_topic->source()); });
}

QToolButton *HelpViewer::createToolButton(
    const QString &name, const QString &caption, QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setAccessibleName(QString(caption).remove(u'&'));
    button->setIcon(style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QWidget *HelpViewer::createIndexTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"indexTab"_s);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *label = new QLabel(u"&Look for:"_s, tab);
    m_indexFilter = new QLineEdit(tab);
    m_indexFilter->setObjectName(u"indexFilter"_s);
    m_indexFilter->setAccessibleName(u"Look for"_s);
    m_indexFilter->setClearButtonEnabled(true);
    // The arrow keys move through the index while the typing stays in the box.
    m_indexFilter->installEventFilter(this);
    label->setBuddy(m_indexFilter);

    QHelpIndexWidget *index = m_engine->indexWidget();
    index->setObjectName(u"index"_s);
    index->setAccessibleName(u"Index"_s);

    layout->addWidget(label);
    layout->addWidget(m_indexFilter);
    layout->addWidget(index, 1);

    connect(m_indexFilter, &QLineEdit::textChanged, index,
        [index](const QString &text) { index->filterIndices(text); });
    connect(
        m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
        [this](const QHelpLink &document) { showPage(document.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
        [this](const QList<QHelpLink> &documents) { showPage(documents.constFirst().url); });
    return tab;
}

QWidget *HelpViewer::createSearchTab()
{
    QHelpSearchEngine *search = m_engine->searchEngine();
    auto *tab = new QWidget;
    tab->setObjectName(u"searchTab"_s);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);

    QHelpSearchQueryWidget *query = search->queryWidget();
    query->setObjectName(u"searchQuery"_s);
    query->setAccessibleName(u"Search for"_s);
    // The box inside the query widget is what takes the focus and the typing.
    for (QLineEdit *box : query->findChildren<QLineEdit *>())
        box->setAccessibleName(u"Search for"_s);
    QHelpSearchResultWidget *results = search->resultWidget();
    results->setObjectName(u"searchResults"_s);
    results->setAccessibleName(u"Search results"_s);
    layout->addWidget(query);
    layout->addWidget(results, 1);

    // The result widget's picture buttons turn the pages of results, first to last; they have no
    // words of their own, nor do the query widget's, which say what they do in tooltips.
    const QList<QToolButton *> pageButtons = results->findChildren<QToolButton *>();
    if (pageButtons.size() == 4) {
        const QStringList names { u"First page of results"_s, u"Previous page of results"_s,
            u"Next page of results"_s, u"Last page of results"_s };
        for (int i = 0; i < 4; ++i)
            pageButtons.at(i)->setAccessibleName(names.at(i));
    }
    for (QToolButton *button : tab->findChildren<QToolButton *>()) {
        if (button->accessibleName().isEmpty() && button->text().isEmpty())
            button->setAccessibleName(button->toolTip());
    }
    auto *resultList = results->findChild<QTextBrowser *>();
    if (resultList)
        resultList->setAccessibleName(u"Search results"_s);

    connect(query, &QHelpSearchQueryWidget::search, this, &HelpViewer::handleSearch);
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &HelpViewer::showPage);
    return tab;
}

void HelpViewer::handleSearch()
{
    QHelpSearchEngine *search = m_engine->searchEngine();
    search->search(search->queryWidget()->searchInput());
}

bool HelpViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_indexFilter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(m_engine->indexWidget(), &forwarded);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HelpViewer::bringUp()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void HelpViewer::showPage(const QUrl &url)
{
    if (url.isValid())
        m_topic->setSource(url);
}

void HelpViewer::handleSourceChanged(const QUrl &url)
{
    // The contents tree follows the page, wherever the page was chosen.
    QHelpContentWidget *contents = m_engine->contentWidget();
    QUrl page = url;
    page.setFragment(QString());
    const QModelIndex item = contents->indexOf(page);
    if (item.isValid())
        contents->setCurrentIndex(item);
}

void HelpViewer::showIndex()
{
    if (!m_engine)
        return;
    if (m_topic->source().isEmpty())
        showContents();
    m_tabs->setCurrentIndex(m_tabs->indexOf(m_indexFilter->parentWidget()));
    bringUp();
    m_indexFilter->setFocus(Qt::OtherFocusReason);
    m_indexFilter->selectAll();
}

void HelpViewer::showContents()
{
    if (!m_engine)
        return;
    const QList<QHelpLink> pages = m_engine->documentsForIdentifier(ContentsId);
    if (!pages.isEmpty())
        showPage(pages.constFirst().url);
    m_tabs->setCurrentIndex(m_tabs->indexOf(m_engine->contentWidget()));
    bringUp();
}

bool HelpViewer::showTopic(int topic)
{
    if (!m_engine)
        return false;
    const QList<QHelpLink> pages = m_engine->documentsForIdentifier(QString::number(topic));
    if (pages.isEmpty())
        return false;
    showPage(pages.constFirst().url);
    bringUp();
    return true;
}

QUrl HelpViewer::currentTopic() const
{
    return m_topic ? m_topic->source() : QUrl();
}
