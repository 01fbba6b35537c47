/*
 * Creates the Find Link window with a title and close box, placed and sized in twips.
 */
#include "frmFindLink.h"

#include "Twips.h"

using namespace Qt::StringLiterals;

frmFindLink::frmFindLink(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(u"frmFindLink"_s);
    setWindowTitle(u"Find Link"_s);
    placeTwips(this, 2775, 3765, 3810, 1365);
    // TODO: the search controls and FindInList.
}
