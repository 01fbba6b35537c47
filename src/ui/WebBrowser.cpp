#include "WebBrowser.h"

#include "ClassicHtml.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// The page's console is not the program's: its messages go nowhere.
class QuietPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
    }
};

} // namespace

static void initUiResources()
{
    Q_INIT_RESOURCE(ui_resources);
}

WebBrowser::WebBrowser(QWidget *parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
{
    m_view->setPage(new QuietPage(m_view));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setObjectName(u"webEngineView"_s);
    setFocusProxy(m_view);

    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        Q_EMIT downloadBegin();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        Q_EMIT downloadComplete();
    });
    connect(m_view, &QWebEngineView::urlChanged, this, &WebBrowser::locationChanged);
}

WebBrowser::~WebBrowser() = default;

QUrl WebBrowser::addressFromUserInput(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    return QUrl::fromUserInput(text);
}

bool WebBrowser::navigate(const QString &typed)
{
    return navigate(addressFromUserInput(typed));
}

bool WebBrowser::navigate(const QUrl &address)
{
    if (!address.isValid())
        return false;
    m_view->setUrl(address);
    return true;
}

bool WebBrowser::goBack()
{
    if (!m_view->history()->canGoBack())
        return false;
    m_view->back();
    return true;
}

bool WebBrowser::goForward()
{
    if (!m_view->history()->canGoForward())
        return false;
    m_view->forward();
    return true;
}

void WebBrowser::stop()
{
    m_view->stop();
}

void WebBrowser::refresh()
{
    m_view->reload();
}

QUrl WebBrowser::location() const
{
    return m_view->url();
}

QString WebBrowser::locationURL() const
{
    return location().toDisplayString();
}

bool WebBrowser::isLoading() const
{
    return m_loading;
}

QString WebBrowser::serializerSource()
{
    static const QString source = [] {
        initUiResources();
        QFile file(u":/serializer/pageHtml.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

QString WebBrowser::searchResultsSource()
{
    static const QString source = [] {
        initUiResources();
        QFile file(u":/results/searchResults.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // One function expression, called below; a closing semicolon would end the call's
        // parentheses too early.
        QString text = QString::fromUtf8(file.readAll()).trimmed();
        while (text.endsWith(u';'))
            text = text.chopped(1).trimmed();
        return text;
    }();
    return source;
}

WebBrowser::ScriptAnswer WebBrowser::readSearchResults(
    const QByteArray &candidates, bool detect, int timeoutMs)
{
    const QString source = searchResultsSource();
    if (source.isEmpty())
        return {};
    // The line break ends a comment that the file may close with.
    const QString call = u"("_s + source + u"\n)("_s + QString::fromUtf8(candidates)
        + (detect ? u", {\"detect\": true})"_s : u", {\"detect\": false})"_s);
    QVariant value;
    ScriptAnswer answer;
    answer.result = runScriptAndWait(call, true, timeoutMs, value);
    if (answer.result != ReadResult::Read)
        return answer;
    // The script answers with a JSON text; anything else means that it did not run to its end.
    if (value.typeId() != QMetaType::QString) {
        answer.result = ReadResult::Failed;
        return answer;
    }
    answer.text = value.toString();
    return answer;
}

WebBrowser::PageText WebBrowser::readPageHtml(int timeoutMs)
{
    const QString source = serializerSource();
    if (source.isEmpty())
        return {};
    QVariant value;
    PageText text;
    text.result = runScriptAndWait(source, true, timeoutMs, value);
    if (text.result != ReadResult::Read)
        return text;
    // The serializer gives its four texts for every document, an empty markup for none;
    // anything else means that it did not run to its end.
    const QVariantList texts = value.toList();
    const bool allTexts = std::all_of(texts.cbegin(), texts.cend(),
        [](const QVariant &part) { return part.typeId() == QMetaType::QString; });
    if (value.typeId() != QMetaType::QVariantList || texts.size() != 4 || !allTexts) {
        text.result = ReadResult::Failed;
        return text;
    }
    text.html = classicHtml(texts.at(0).toString());
    text.baseUrl = QUrl(texts.at(1).toString());
    text.address = QUrl(texts.at(2).toString());
    text.title = texts.at(3).toString();
    return text;
}

QString WebBrowser::pageHtml(int timeoutMs)
{
    return readPageHtml(timeoutMs).html;
}

QVariant WebBrowser::runScript(const QString &source, bool isolated, int timeoutMs)
{
    QVariant value;
    if (runScriptAndWait(source, isolated, timeoutMs, value) != ReadResult::Read)
        return {};
    return value;
}

WebBrowser::ReadResult WebBrowser::runScriptAndWait(
    const QString &source, bool isolated, int timeoutMs, QVariant &value)
{
    struct Answer {
        bool done = false;
        QVariant value;
    };
    // The answer outlives this call: a late result after a timeout lands here harmlessly.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QPointer<QWebEnginePage> page(m_view->page());
    QPointer<WebBrowser> self(this);
    if (!page)
        return ReadResult::Closed;

    const quint32 world
        = isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
    page->runJavaScript(source, world, [answer, waiting](const QVariant &result) {
        answer->done = true;
        answer->value = result;
        if (waiting)
            waiting->quit();
    });
    if (!answer->done) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(qMax(0, timeoutMs));
        // Keyboard and mouse wait until the answer is in, so that no handler of the user's can
        // unload the window under this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!self || !page)
        return ReadResult::Closed;
    if (!answer->done)
        return ReadResult::TimedOut;
    value = answer->value;
    return ReadResult::Read;
}

WebBrowser::LoadResult WebBrowser::loadAndWait(const QUrl &address, int timeoutMs)
{
    if (!address.isValid())
        return LoadResult::Failed;
    QEventLoop loop;
    bool finished = false;
    bool succeeded = false;
    QPointer<WebBrowser> self(this);
    const auto connection = connect(m_view, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        finished = true;
        succeeded = ok;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    m_view->setUrl(address);
    loop.exec();
    if (!self)
        return LoadResult::Failed;
    disconnect(connection);
    if (!finished) {
        m_view->stop();
        return LoadResult::TimedOut;
    }
    return succeeded ? LoadResult::Loaded : LoadResult::Failed;
}
