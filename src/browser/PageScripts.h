#pragma once

#include "WebBrowser.h"

#include <QObject>

#include <functional>

class QWebEnginePage;

// The program's own scripts in a page, and the reads built on them: the page's markup (the
// serializer), the Search Results script's answer, any script for tests, and the style sheet that
// keeps a page from being laid out. The program's scripts run in
// QWebEngineScript::ApplicationWorld, out of reach of the page's own scripts; their sources ship in
// the library's resources.
//
// The synchronous reads run a nested event loop and give up after the time given; the
// asynchronous ones return at once and call back, never after this is gone.
class PageScripts : public QObject
{
    Q_OBJECT

public:
    // page: the page the scripts run in; it outlives this. rendererGone: whether the page's
    // renderer has stopped with no load started since, when the page answers nothing.
    PageScripts(QWebEnginePage *page, std::function<bool()> rendererGone, QObject *parent);

    // The source of the script that readPageHtml() runs.
    static QString serializerSource();
    // The source of the script that readSearchResults() runs: one function expression.
    static QString searchResultsSource();

    // Whether the documents loaded from now on are laid out (see WebBrowser::setLayoutWanted).
    void setLayoutWanted(bool wanted);

    WebBrowser::PageText readPageHtml(int timeoutMs);
    WebBrowser::ScriptAnswer readSearchResults(
        const QByteArray &candidates, bool detect, int timeoutMs);
    // Invalid when the script gave no answer in time.
    QVariant runScript(const QString &source, bool isolated, int timeoutMs);

    void readPageHtmlAsync(std::function<void(const WebBrowser::PageText &)> done);
    void readSearchResultsAsync(const QByteArray &candidates, bool detect,
        std::function<void(const WebBrowser::ScriptAnswer &)> done);

private:
    WebBrowser::ReadResult runScriptAndWait(
        const QString &source, bool isolated, int timeoutMs, QVariant &value);
    // Runs a script and calls done with its value, unless this is gone by then.
    void runScriptAsync(
        const QString &source, bool isolated, std::function<void(const QVariant &)> done);
    static QString searchResultsCall(const QByteArray &candidates, bool detect);
    static WebBrowser::PageText pageTextFrom(const QVariant &value);
    static WebBrowser::ScriptAnswer scriptAnswerFrom(const QVariant &value);

    QWebEnginePage *m_page;
    std::function<bool()> m_rendererGone;
};
