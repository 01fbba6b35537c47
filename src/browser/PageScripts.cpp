#include "PageScripts.h"

#include "ClassicHtml.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser_resources);
}

PageScripts::PageScripts(QWebEnginePage *page, std::function<bool()> rendererGone, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_rendererGone(std::move(rendererGone))
{
}

QString PageScripts::serializerSource()
{
    static const QString source = [] {
        initBrowserResources();
        QFile file(u":/serializer/pageHtml.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

QString PageScripts::searchResultsSource()
{
    static const QString source = [] {
        initBrowserResources();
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

void PageScripts::setLayoutWanted(bool wanted)
{
    static const QString name = u"webtavrin-no-layout"_s;
    QWebEngineScriptCollection &scripts = m_page->scripts();
    const QList<QWebEngineScript> present = scripts.find(name);
    if (wanted) {
        for (const QWebEngineScript &script : present)
            scripts.remove(script);
        return;
    }
    if (!present.isEmpty())
        return;
    // An adopted sheet is no element of the document: the markup that the harvest reads stays as
    // the page made it. Added before the parser starts, in the program's own script world, so
    // that nothing of the page is laid out. A page that replaces the document's adopted sheets
    // is laid out again; its markup is the same.
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(u"(function () {"
                         " try {"
                         "  var sheet = new CSSStyleSheet();"
                         "  sheet.replaceSync(':root { display: none !important; }');"
                         "  document.adoptedStyleSheets = [sheet];"
                         " } catch (e) {}"
                         "})();"_s);
    scripts.insert(script);
}

WebBrowser::ScriptAnswer PageScripts::readSearchResults(
    const QByteArray &candidates, bool detect, int timeoutMs)
{
    const QString call = searchResultsCall(candidates, detect);
    if (call.isEmpty())
        return {};
    QVariant value;
    WebBrowser::ScriptAnswer answer;
    answer.result = runScriptAndWait(call, true, timeoutMs, value);
    if (answer.result != WebBrowser::ReadResult::Read)
        return answer;
    return scriptAnswerFrom(value);
}

QString PageScripts::searchResultsCall(const QByteArray &candidates, bool detect)
{
    const QString source = searchResultsSource();
    if (source.isEmpty())
        return {};
    // The line break ends a comment that the file may close with.
    return u"("_s + source + u"\n)("_s + QString::fromUtf8(candidates)
        + (detect ? u", {\"detect\": true})"_s : u", {\"detect\": false})"_s);
}

WebBrowser::ScriptAnswer PageScripts::scriptAnswerFrom(const QVariant &value)
{
    WebBrowser::ScriptAnswer answer;
    // The script answers with a JSON text; anything else means that it did not run to its end.
    if (value.typeId() != QMetaType::QString)
        return answer;
    answer.result = WebBrowser::ReadResult::Read;
    answer.text = value.toString();
    return answer;
}

WebBrowser::PageText PageScripts::readPageHtml(int timeoutMs)
{
    const QString source = serializerSource();
    if (source.isEmpty())
        return {};
    QVariant value;
    WebBrowser::PageText text;
    text.result = runScriptAndWait(source, true, timeoutMs, value);
    if (text.result != WebBrowser::ReadResult::Read)
        return text;
    return pageTextFrom(value);
}

WebBrowser::PageText PageScripts::pageTextFrom(const QVariant &value)
{
    WebBrowser::PageText text;
    text.result = WebBrowser::ReadResult::Read;
    // The serializer gives its four texts for every document, an empty markup for none;
    // anything else means that it did not run to its end.
    const QVariantList texts = value.toList();
    const bool allTexts = std::all_of(texts.cbegin(), texts.cend(),
        [](const QVariant &part) { return part.typeId() == QMetaType::QString; });
    if (value.typeId() != QMetaType::QVariantList || texts.size() != 4 || !allTexts) {
        text.result = WebBrowser::ReadResult::Failed;
        return text;
    }
    text.html = classicHtml(texts.at(0).toString());
    text.baseUrl = QUrl(texts.at(1).toString());
    text.address = QUrl(texts.at(2).toString());
    text.title = texts.at(3).toString();
    return text;
}

QVariant PageScripts::runScript(const QString &source, bool isolated, int timeoutMs)
{
    QVariant value;
    if (runScriptAndWait(source, isolated, timeoutMs, value) != WebBrowser::ReadResult::Read)
        return {};
    return value;
}

WebBrowser::ReadResult PageScripts::runScriptAndWait(
    const QString &source, bool isolated, int timeoutMs, QVariant &value)
{
    using ReadResult = WebBrowser::ReadResult;
    struct Answer {
        bool done = false;
        QVariant value;
    };
    // The answer outlives this call: a late result after a timeout lands here harmlessly.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QPointer<QWebEnginePage> page(m_page);
    // This goes with its browser, which may be closed while the loop waits.
    QPointer<PageScripts> self(this);
    if (!page)
        return ReadResult::Closed;
    // A page whose renderer stopped answers nothing until it is loaded again.
    if (m_rendererGone())
        return ReadResult::RendererStopped;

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
        connect(page, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        timer.start(qMax(0, timeoutMs));
        // Keyboard and mouse wait until the answer is in, so that no handler of the user's can
        // unload the window under this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!self || !page)
        return ReadResult::Closed;
    if (!answer->done)
        return m_rendererGone() ? ReadResult::RendererStopped : ReadResult::TimedOut;
    value = answer->value;
    return ReadResult::Read;
}

void PageScripts::runScriptAsync(
    const QString &source, bool isolated, std::function<void(const QVariant &)> done)
{
    const quint32 world
        = isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
    QPointer<PageScripts> self(this);
    m_page->runJavaScript(source, world, [self, done = std::move(done)](const QVariant &result) {
        if (self)
            done(result);
    });
}

void PageScripts::readPageHtmlAsync(std::function<void(const WebBrowser::PageText &)> done)
{
    const QString source = serializerSource();
    if (source.isEmpty()) {
        done({});
        return;
    }
    runScriptAsync(source, true,
        [done = std::move(done)](const QVariant &value) { done(pageTextFrom(value)); });
}

void PageScripts::readSearchResultsAsync(const QByteArray &candidates, bool detect,
    std::function<void(const WebBrowser::ScriptAnswer &)> done)
{
    const QString call = searchResultsCall(candidates, detect);
    if (call.isEmpty()) {
        done({});
        return;
    }
    runScriptAsync(call, true,
        [done = std::move(done)](const QVariant &value) { done(scriptAnswerFrom(value)); });
}
