#pragma once

// Helpers for tests that run the real browser on local pages.

#include "BrowserEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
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
            if (m_silent.contains(path))
                return;
            QByteArray answer;
            if (m_pages.contains(path)) {
                const Page &page = m_pages[path];
                answer = "HTTP/1.0 200 OK\r\nContent-Type: " + page.type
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
    QStringList m_silent;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
};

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
