#include "frmFindLink.h"

using namespace Qt::StringLiterals;

frmFindLink::frmFindLink(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmFindLink"_s);
    setWindowTitle(u"Find Link"_s);
    setGeometry(2775 / 15, 3765 / 15, 3810 / 15, 1365 / 15);
    // TODO: the search controls and FindInList.
}
