#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About window: the program's name, version and picture, the copyright notice and the
// maker's address. Modeless; Close (and Escape) hide it, and it stays loaded until the program
// ends. A click on the maker's address hands it to the main window's address box.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    static const QString CopyrightNotice;

    explicit frmAbout(QWidget *parent = nullptr);

Q_SIGNALS:
    // The maker's address was clicked: the address box is to show it (without a scheme). Nothing
    // is loaded until the user presses Go.
    void makerAddressChosen(const QString &address);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void rebuildNotice();
    void handleLinkActivated();

    QLabel *Image1 = nullptr;
    QPushButton *bntClose = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *link = nullptr;
    QLabel *Label3 = nullptr;
};
