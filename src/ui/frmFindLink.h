#pragma once

#include <QWidget>

// The window that finds text in a list. For now it only stands in its place.
class frmFindLink : public QWidget
{
    Q_OBJECT

public:
    explicit frmFindLink(QWidget *parent = nullptr);
};
