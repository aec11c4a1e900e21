// The custom index dialog: a name, a formula over the bands b1..b4 built
// with token buttons or typed, and a description. It checks the formula and
// hands the index to the main window, which stores it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QToolButton;

class indexAddDialog : public QDialog
{
    Q_OBJECT
public:
    explicit indexAddDialog(QWidget* parent = nullptr);
    ~indexAddDialog() override;

    void setIndexMap(const QVariantMap& map);
    void setCustomIndexInfo(const QVariantMap& record);
    void setDialogTitle(const QString& title);

    // The formula rules the index calculation worker applies too.
    static bool checkFormula(const QString& formula);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* formulaEdit() const { return m_formula; }
    QTextEdit* markEdit() const { return m_mark; }
    QTableWidget* bandTable() const { return m_bands; }
    QPushButton* addButton() const { return m_add; }
    QLabel* titleLabel() const { return m_title; }

signals:
    void signalCustomIndexInsert(QVariantMap index);

public slots:
    void soltOnOkClicked();
    void soltOnCancelClicked();
    void soltOnAddIndexClicked();
    void soltOnAddtionClicked() { insertToken("+"); }
    void soltOnSubtractionClicked() { insertToken("-"); }
    void soltOnMultiplicationClicked() { insertToken(QStringLiteral("×")); }
    void soltOnDivisionClicked() { insertToken("/"); }
    void soltOnLeftParenthesesClicked() { insertToken("("); }
    void soltOnRightParenthesesClicked() { insertToken(")"); }
    void soltOnBand1Clicked() { insertToken("b1"); }
    void soltOnBand2Clicked() { insertToken("b2"); }
    void soltOnBand3Clicked() { insertToken("b3"); }
    void soltOnBand4Clicked() { insertToken("b4"); }
    void soltOnBand5Clicked() { insertToken("b5"); }
    void soltOnBand6Clicked() { insertToken("b6"); }
    void soltOnFormulaUndo();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void insertToken(const QString& token);
    QVariantMap buildIndexMap() const;

    bool m_pressed = false;
    QPoint m_pressPos;
    QVariantMap m_indexMap;
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_formula;
    QTableWidget* m_bands;
    QTextEdit* m_mark;
    QPushButton* m_add;
};
