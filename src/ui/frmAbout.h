#pragma once

#include <QDialog>

// The About window: the program's name and version and the maker's address.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);
};
