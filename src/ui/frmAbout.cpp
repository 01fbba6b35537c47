#include "frmAbout.h"

#include "Addresses.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}
} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"About Web Tavrin"_s);
    setGeometry(twips(2340, 1935, 6915, 3165));
    setFixedSize(size());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *close = new QPushButton(u"&Close"_s, this);
    close->setObjectName(u"bntClose"_s);
    close->setGeometry(twips(5700, 60, 1035, 390));
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto *name = new QLabel(u"Web Tavrin"_s, this);
    name->setObjectName(u"Label1"_s);
    name->setGeometry(twips(3750, 930, 2865, 240));
    auto *version = new QLabel(u"Version 2.0"_s, this);
    version->setObjectName(u"Label2"_s);
    version->setGeometry(twips(3750, 1185, 1590, 300));
    auto *link = new QLabel(Addresses::MakerAboutAddress, this);
    link->setObjectName(u"link"_s);
    link->setGeometry(twips(3780, 1440, 2145, 315));
}
