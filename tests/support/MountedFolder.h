#pragma once

#include <QByteArray>

#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mount.h>

// Undoes a mount when it goes out of scope, before the temporary folder beneath it is removed.
class Mounted
{
public:
    explicit Mounted(QByteArray point)
        : m_point(std::move(point))
    {
    }
    ~Mounted() { ::umount2(m_point.constData(), MNT_DETACH); }
    Mounted(const Mounted &) = delete;
    Mounted &operator=(const Mounted &) = delete;

private:
    QByteArray m_point;
};
#endif
