// Takes one reference coordinate (X, Y, Z), typed or read from the first
// "SRSOrigin" element of an XML file ("x,y,z": three numbers, or the file
// is refused with a message). No entry creates it; a creator reads the
// values after the dialog was accepted.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace flythrough {

// The three numbers of an "SRSOrigin" text; false (why) unless it holds
// exactly three numbers separated by ",".
bool parseSrsOrigin(const QString& text, double xyz[3], QString* why);

// Reads the first SRSOrigin element of an XML document; false with the
// message the user sees.
bool readSrsOriginFile(const QByteArray& bytes, QString fields[3], QString* why);

class ImportReferCordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ImportReferCordDialog(QWidget* parent);
    // Fills the fields from a file (what openXML does after its file dialog).
    bool loadFile(const QString& path);
    double m_x = 0.0, m_y = 0.0, m_z = 0.0;
    QLineEdit* m_xEdit;
    QLineEdit* m_yEdit;
    QLineEdit* m_zEdit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_open;

private slots:
    void useCondition();
    void openXML();
};

} // namespace flythrough
