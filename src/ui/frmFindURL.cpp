/*
 * Creates the Find window with a title and close box, placed and sized in twips.
 */
#include "frmFindURL.h"

#include "Twips.h"

using namespace Qt::StringLiterals;

frmFindURL::frmFindURL(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmFindURL"_s);
    setWindowTitle(u"Find"_s);
    placeTwips(this, 2775, 3765, 3810, 1365);
    // TODO: the search controls and FindInList.
}
