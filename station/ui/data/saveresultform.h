// The result record sheet: a frameless window showing one processing result
// (title, picture, information lines, remarks, date) that saves exactly what
// it shows as a JPEG picture.
#pragma once

#include <QPoint>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class saveResultForm : public QWidget
{
    Q_OBJECT
public:
    explicit saveResultForm(QWidget* parent = nullptr);
    ~saveResultForm() override;

    // "info" (lines joined as they are), "date", "image", "title", "thematic".
    void setResultInfo(const QVariantMap& sheet);

    // Writes the content area to path as JPEG through a temporary file, so a
    // failed write leaves an existing file as it was.
    bool saveSheet(const QString& path) const;

    QString thematicPath() const { return m_thematic; }
    QWidget* contentArea() const { return m_content; }
    QLabel* pictureLabel() const { return m_picture; }
    QTextEdit* infoEdit() const { return m_info; }
    QLineEdit* titleEdit() const { return m_titleEdit; }
    QLabel* dateLabel() const { return m_date; }
    QPushButton* saveButton() const { return m_save; }

public slots:
    void slotOnSaveResult();
    void soltOnCancelClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool m_pressed = false;
    QPoint m_pressPos;
    QString m_thematic;
    QWidget* m_content;
    QLineEdit* m_titleEdit;
    QLabel* m_picture;
    QTextEdit* m_info;
    QTextEdit* m_note;
    QLabel* m_date;
    QPushButton* m_save;
};
