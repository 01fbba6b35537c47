#include "frmAbout.h"

#include "Addresses.h"
#include "ProgramIcon.h"
#include "Twips.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

const QString frmAbout::CopyrightNotice = u"Copyright \u00a9 2026 Ostrel"_s;

namespace
{

// White behind every control; text in the given colour, or the system's.
void paintWhite(QWidget *widget, const QColor &text = {})
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

// The name and version: blue, Verdana 8.25 point bold, or the system's sans-serif where Verdana
// is not installed.
QFont headingFont()
{
    QFont font(u"Verdana"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    // A fixed dialog border with a title and nothing else: no close box, no minimise or maximise
    // button. As a dialog of the main window it stays out of the task bar.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"About Web Tavrin"_s);
    setModal(false);
    placeTwips(this, 2340, 1935, 6915, 3165);
    setFixedSize(size());
    paintWhite(this);
    createControls();
}

void frmAbout::createControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    placeTwips(Image1, 105, 135, 3420, 2280);
    paintWhite(Image1);
    Image1->setAlignment(Qt::AlignCenter);
    const int side = qMin(Image1->width(), Image1->height());
    Image1->setPixmap(ProgramIcon::pixmap(QSize(side, side), devicePixelRatio()));
    Image1->setAccessibleName(u"Web Tavrin"_s);
    Image1->setAccessibleDescription(u"The program's picture"_s);

    bntClose = new QPushButton(u"&Close"_s, this);
    bntClose->setObjectName(u"bntClose"_s);
    placeTwips(bntClose, 5700, 60, 1035, 390);
    connect(bntClose, &QPushButton::clicked, this, &QDialog::hide);

    const QColor blue(0, 0, 255);
    Label1 = new QLabel(u"Web Tavrin"_s, this);
    Label1->setObjectName(u"Label1"_s);
    placeTwips(Label1, 3750, 930, 2865, 240);
    Label1->setFont(headingFont());
    paintWhite(Label1, blue);

    Label2 = new QLabel(u"Version 2.0"_s, this);
    Label2->setObjectName(u"Label2"_s);
    placeTwips(Label2, 3750, 1185, 1590, 300);
    Label2->setFont(headingFont());
    paintWhite(Label2, blue);

    // The maker's address as a link: a pointing hand, reachable with Tab, Enter follows it.
    link = new QLabel(this);
    link->setObjectName(u"link"_s);
    placeTwips(link, 3780, 1440, 2145, 315);
    paintWhite(link);
    link->setTextFormat(Qt::RichText);
    link->setText(u"<a href=\"%1\">%1</a>"_s.arg(Addresses::MakerAboutAddress.toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFocusPolicy(Qt::StrongFocus);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(Addresses::MakerAboutAddress);
    link->setAccessibleDescription(u"Puts the maker's address into the address box"_s);
    connect(link, &QLabel::linkActivated, this, &frmAbout::handleLinkActivated);
    // Enter or Space on the focused address follows it, wherever the label's own keyboard
    // handling has put its cursor.
    link->installEventFilter(this);

    // The copyright notice, under the version; each showing and each activation write it anew.
    Label3 = new QLabel(this);
    Label3->setObjectName(u"Label3"_s);
    placeTwips(Label3, 3750, 1800, 2865, 240);
    paintWhite(Label3);

    setTabOrder(bntClose, link);
    bntClose->setFocus();
}

bool frmAbout::event(QEvent *event)
{
    // A window manager that keeps a newly shown window from taking the focus never activates it:
    // the showing itself writes the notice, so it is never shown empty.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        rebuildNotice();
    return QDialog::event(event);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == link && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            handleLinkActivated();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::rebuildNotice()
{
    // Written whole each time, never added to what the label shows: however often the window
    // comes up, the notice carries one copyright sign.
    Label3->setText(CopyrightNotice);
}

void frmAbout::handleLinkActivated()
{
    Q_EMIT makerAddressChosen(Addresses::MakerAboutAddress);
    hide();
}
