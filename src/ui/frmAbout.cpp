#include "frmAbout.h"

#include "Addresses.h"
#include "Twips.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"About Web Tavrin"_s);
    placeTwips(this, 2340, 1935, 6915, 3165);
    setFixedSize(size());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *close = new QPushButton(u"&Close"_s, this);
    close->setObjectName(u"bntClose"_s);
    placeTwips(close, 5700, 60, 1035, 390);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto *name = new QLabel(u"Web Tavrin"_s, this);
    name->setObjectName(u"Label1"_s);
    placeTwips(name, 3750, 930, 2865, 240);
    auto *version = new QLabel(u"Version 2.0"_s, this);
    version->setObjectName(u"Label2"_s);
    placeTwips(version, 3750, 1185, 1590, 300);
    auto *link = new QLabel(Addresses::MakerAboutAddress, this);
    link->setObjectName(u"link"_s);
    placeTwips(link, 3780, 1440, 2145, 315);
}
