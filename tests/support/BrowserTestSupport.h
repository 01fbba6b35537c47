#pragma once

// Helpers for tests that run the real browser on local pages.

#include "BrowserEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// A minimal HTTP/1.0 server on 127.0.0.1 for test pages. It answers GET with the page registered
// for the path (query ignored) or 404, and closes each connection after the answer. It listens
// only while the test holds it.
class LoopbackServer : public QObject
{
public:
    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    void stop() { m_server.close(); }

    void addPage(const QString &path, const QByteArray &body,
        const QByteArray &type = "text/html; charset=utf-8")
    {
        m_pages.insert(path, { type, body });
    }

    // A path whose requests are read and never answered.
    void addSilentPath(const QString &path) { m_silent.append(path); }

    // A page answered with another status than 200 ("500 Internal Server Error", say).
    void addStatusPage(const QString &path, const QByteArray &statusLine, const QByteArray &body)
    {
        m_pages.insert(path, { "text/html; charset=utf-8", body, statusLine });
    }

    // A path whose answer announces `total` bytes, sends the first `sent` of them and then
    // holds the connection open without sending more, until the server stops.
    void addStalledPath(const QString &path, const QByteArray &type, qint64 total, qint64 sent)
    {
        m_stalled.insert(path, { type, QByteArray(sent, 'x'), total });
    }

    // The paths (without their queries) of every request so far, in order.
    QStringList requestedPaths() const { return m_paths; }

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery));
    }

    int requestCount() const { return m_requests; }

private:
    struct Page {
        QByteArray type;
        QByteArray body;
        QByteArray status = "200 OK";
    };
    struct Stalled {
        QByteArray type;
        QByteArray sent;
        qint64 total = 0;
    };

    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray &buffer = m_buffers[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n"))
                return;
            ++m_requests;
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_buffers.remove(socket);
            QString path
                = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            path = path.section(QLatin1Char('?'), 0, 0);
            m_paths.append(path);
            if (m_silent.contains(path))
                return;
            if (m_stalled.contains(path)) {
                const Stalled &stalled = m_stalled[path];
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: " + stalled.type
                    + "\r\nContent-Length: " + QByteArray::number(stalled.total)
                    + "\r\nCache-Control: no-store\r\n\r\n" + stalled.sent);
                return;
            }
            QByteArray answer;
            if (m_pages.contains(path)) {
                const Page &page = m_pages[path];
                answer = "HTTP/1.0 " + page.status + "\r\nContent-Type: " + page.type
                    + "\r\nContent-Length: " + QByteArray::number(page.body.size())
                    + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page.body;
            } else {
                const QByteArray body = "<html><body>Not found</body></html>";
                answer = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            }
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QHash<QString, Stalled> m_stalled;
    QStringList m_silent;
    QStringList m_paths;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
};

// An HTTPS server on 127.0.0.1 with a certificate that nobody vouches for (signed by itself,
// tests/browser/data/loopback-tls.crt with its key beside it, made for these tests only). It
// answers every request with one page and counts the requests that got through the handshake.
class LoopbackTlsServer : public QObject
{
public:
    LoopbackTlsServer()
    {
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start()
    {
        QFile certificate(QStringLiteral(TEST_PAGES_DIR "/loopback-tls.crt"));
        QFile key(QStringLiteral(TEST_PAGES_DIR "/loopback-tls.key"));
        if (!QSslSocket::supportsSsl() || !certificate.open(QIODevice::ReadOnly)
            || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            ++m_requests;
            const QByteArray body = "<html><body>The page behind the certificate</body></html>";
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
    int m_requests = 0;
};

// The fixture page tests/browser/data/hostile/<name>, each @KEY@ of it replaced by its value; empty
// when the fixture is missing.
inline QByteArray fixturePage(const QString &name, const QHash<QByteArray, QByteArray> &values)
{
    QFile source(QStringLiteral(TEST_PAGES_DIR "/hostile/") + name);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray page = source.readAll();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        page.replace('@' + it.key() + '@', it.value());
    return page;
}

// The fixture page written into the folder; its address.
inline QUrl writeFixturePage(
    const QString &folder, const QString &name, const QHash<QByteArray, QByteArray> &values)
{
    const QByteArray page = fixturePage(name, values);
    QFile target(folder + u'/' + name);
    if (page.isEmpty())
        return {};
    if (!target.open(QIODevice::WriteOnly) || target.write(page) != page.size())
        return {};
    return QUrl::fromLocalFile(target.fileName());
}

// What a program run by a test printed and how it ended (exitCode -1: it did not start, crashed
// or ran past its time).
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts process (set up by the caller) and waits for it to end, up to timeoutMs, while this
// process's event loop runs: a loopback server of the test answers from it.
inline ProgramRun runServing(
    QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted())
        return run;
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Warnings that the headless platform and Chromium's start give on every machine; anything
// else fails the test.
inline void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!This plugin does not support"
                       "|WebEngineContext used before"
                       "|Release of profile requested but WebEnginePage still not deleted"
                       "|QStandardPaths:).*"),
        QRegularExpression::DotMatchesEverythingOption));
}

// On the headless platform, a screen of the given size (available area and all) instead of its
// default one, for tests of how the windows fit a screen. Call before the application exists. Other
// platforms keep their own screens.
inline void useOffscreenScreen(int width, int height)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    static QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(config));
    file.write(QStringLiteral("{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96 } ] }")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}

// A test main that prepares the browser's environment before the application exists. The
// program's settings, its data (the recovery journals) and its cache go to folders of the test's
// own: a user's choices and journals never change a test, a test never changes them, and no test
// meets a journal that another left. `beforeApp` runs before the application is made, `afterApp`
// right after (either may be empty).
#define TAVRIN_BROWSER_TEST_MAIN_WITH(TestObject, beforeApp, afterApp)                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir settingsHome;                                                                \
        QTemporaryDir dataHome;                                                                    \
        QTemporaryDir cacheHome;                                                                   \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));                        \
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));                              \
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));                            \
        prepareBrowserEnvironment();                                                               \
        beforeApp;                                                                                 \
        QApplication app(argc, argv);                                                              \
        afterApp;                                                                                  \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#define TAVRIN_BROWSER_TEST_MAIN(TestObject) TAVRIN_BROWSER_TEST_MAIN_WITH(TestObject, , )
