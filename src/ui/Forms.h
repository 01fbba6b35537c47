#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The program's windows that are loaded at the moment, in the order they were loaded. A window is
// loaded when it is created (shown or hidden) and unloaded when it is destroyed. Start-up owns the
// one instance: it adds each window it loads and goes through them at the end (UnloadAllForms).
class Forms
{
public:
    // Adds a newly loaded window (once).
    void add(QWidget *window)
    {
        prune();
        if (window && !contains(window))
            m_windows.append(window);
    }

    bool contains(const QWidget *window) const
    {
        for (const QPointer<QWidget> &w : m_windows) {
            if (w == window)
                return true;
        }
        return false;
    }

    // The loaded windows, oldest first.
    QList<QWidget *> windows() const
    {
        QList<QWidget *> result;
        for (const QPointer<QWidget> &w : m_windows) {
            if (w)
                result.append(w.data());
        }
        return result;
    }

    // Takes the window out of the collection; it is destroyed once control is back in the event
    // loop, so a handler of its own that is still running finishes first.
    void unload(QWidget *window)
    {
        m_windows.removeIf([window](const QPointer<QWidget> &w) { return !w || w == window; });
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }

private:
    void prune()
    {
        m_windows.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    }

    QList<QPointer<QWidget>> m_windows;
};
