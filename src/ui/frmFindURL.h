#pragma once

#include <QWidget>

// The window that finds text in a list. For now it only stands in its place.
class frmFindURL : public QWidget
{
    Q_OBJECT

public:
    explicit frmFindURL(QWidget *parent = nullptr);
};
