#include "frmFindURL.h"

using namespace Qt::StringLiterals;

frmFindURL::frmFindURL(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmFindURL"_s);
    setWindowTitle(u"Find"_s);
    setGeometry(2775 / 15, 3765 / 15, 3810 / 15, 1365 / 15);
    // TODO: the search controls and FindInList.
}
