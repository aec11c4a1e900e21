// The two small template windows: the name of a template to save, and the
// list of saved templates (thumbnails) to open or delete.
#pragma once

#include <framekit/BaseDialog.h>

class QLineEdit;
class QListWidget;

class CsaveMoudelDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit CsaveMoudelDialog(QWidget* parent = nullptr);
    QString m_name;
    bool m_accepted = false;

private slots:
    void saveMoudel();

private:
    QLineEdit* m_edit;
};

class CopenModel : public BaseDialog
{
    Q_OBJECT
public:
    // names and thumbnail files in list order
    CopenModel(const QStringList& names, const QStringList& thumbnails, QWidget* parent = nullptr);
    QString m_chosenName;
    bool m_accepted = false;
    bool m_delete = false;

private slots:
    void openCurModel();
    void deleteModel();

private:
    QListWidget* m_list;
};
