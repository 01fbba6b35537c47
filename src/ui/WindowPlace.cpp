#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// A window opened without a remembered place takes this share of the screen's available area
// when it is not maximised, centred: its frame, whatever the desktop draws, stays on the screen.
constexpr double NormalShareOfScreen = 0.85;

// Where the window keeps its place between runs, in the program's settings file.
const QString GeometryKey = u"Window/Geometry"_s;
const QString SplitterKey = u"Window/Splitter"_s;

} // namespace

WindowPlace::WindowPlace(
    QWidget &window, QSplitter &splitter, QSize minimumSize, QList<int> defaultSplit)
    : m_window(window)
    , m_splitter(splitter)
    , m_minimumSize(minimumSize)
    , m_defaultSplit(std::move(defaultSplit))
{
}

QRect WindowPlace::availableArea() const
{
    const QScreen *shown = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry() : QRect(QPoint(), m_minimumSize);
}

void WindowPlace::showAtStart(const QSettings &settings)
{
    const QRect available = availableArea();
    // On a screen smaller than the smallest size, the window still fits the screen.
    m_window.setMinimumSize(m_minimumSize.boundedTo(available.size()));

    const QByteArray split = settings.value(SplitterKey).toByteArray();
    if (split.isEmpty() || !m_splitter.restoreState(split))
        m_splitter.setSizes(m_defaultSplit);
    // Where the user left it, maximised or not; a place off every screen comes back onto this one.
    const QByteArray geometry = settings.value(GeometryKey).toByteArray();
    if (!geometry.isEmpty() && m_window.restoreGeometry(geometry)) {
        m_window.show();
        keepFrameInsideScreen();
        return;
    }
    // The first start: maximised; once restored, a window whose frame lies inside the screen.
    QRect normal(
        QPoint(), (available.size() * NormalShareOfScreen).expandedTo(m_window.minimumSize()));
    normal.setSize(normal.size().boundedTo(available.size()));
    normal.moveCenter(available.center());
    m_window.setGeometry(normal);
    m_window.showMaximized();
}

void WindowPlace::keepFrameInsideScreen()
{
    if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect available = availableArea();
    const QRect frame = m_window.frameGeometry();
    if (available.contains(frame))
        return;
    // Qt brings a place from a screen that is gone back onto this one, but measures only the
    // window without its frame: the frame is moved in too, the window made smaller if need be.
    const QRect inner = m_window.geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QSize room = available.marginsRemoved(margins).size();
    const QSize size = inner.size().boundedTo(room).expandedTo(m_window.minimumSize());
    QRect placed(QPoint(), size);
    placed.moveLeft(qBound(available.left() + margins.left(), inner.left(),
        available.right() - margins.right() - size.width() + 1));
    placed.moveTop(qBound(available.top() + margins.top(), inner.top(),
        available.bottom() - margins.bottom() - size.height() + 1));
    m_window.setGeometry(placed);
}

void WindowPlace::save(QSettings &settings) const
{
    // A window that was never shown has no place of the user's to keep.
    if (!m_window.isVisible())
        return;
    settings.setValue(GeometryKey, m_window.saveGeometry());
    settings.setValue(SplitterKey, m_splitter.saveState());
}
