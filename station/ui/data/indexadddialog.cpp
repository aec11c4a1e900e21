/*
 * Lets the operator name an index, compose its formula from bands and operators, and send the
 * result out as a variant map. setIndexMap has to come first, because it creates the band items;
 * setCustomIndexInfo can then fill the form from a stored record. The buttons insert tokens into
 * the formula line, which also accepts typing. When the operator adds the index, checkFormula
 * tests the syntax, buildIndexMap collects the fields, and signalCustomIndexInsert carries them
 * out while the dialog stays open.
 */
#include "indexadddialog.h"

#include "mymessagebox.h"
#include "skylookprocessing/indexformula.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

const QString kOperators = QStringLiteral("+-*/");

bool isBandLetter(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('f'); }

// anchoredPattern makes the pattern cover the whole text, so the ^ and $ written by the callers
// add nothing.
bool exactMatch(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

} // namespace

// Tests syntax only; a division by zero is not noticed. Bands are first turned into single letters
// and checked against their neighbours, then replaced by the digit 1 so that one scan can check
// numbers, operators and parentheses. "(b3-b2)/(b2-b1)" becomes "(c-b)/(b-a)", then "(1-1)/(1-1)",
// and passes.
bool indexAddDialog::checkFormula(const QString& f)
{
    if (f.isEmpty() || exactMatch(QStringLiteral("^(\\-|\\+)?\\d+(\\.\\d+)?$"), f))
        return false;
    const int bCount = f.count(QLatin1Char('b'));
    if (bCount < 1)
        return false;
    // Each b must start one of b1 to b6. "b7+b1" has two b's but only one such token and is
    // refused.
    int tokens = 0;
    for (int k = 1; k <= 6; ++k)
        tokens += f.count(QStringLiteral("b%1").arg(k));
    if (tokens != bCount)
        return false;
    // Other letters must go before the conversion below, because a typed "a" could not be told
    // from b1 afterwards.
    for (const QChar c : f)
        if (c.isLetter() && c != QLatin1Char('b'))
            return false;

    // The worker's letter form: "×" -> "*", b1..b6 -> a..f.
    QString s = f;
    s.replace(QStringLiteral("×"), QStringLiteral("*"));
    const char letters[] = "abcdef";
    for (int k = 1; k <= 6; ++k)
        s.replace(QStringLiteral("b%1").arg(k), QString(QLatin1Char(letters[k - 1])));
    // What remains without operators, parentheses and points may only be digits and band letters.
    // This refuses spaces, and it leaves the later isDigit tests with nothing but 0 to 9.
    QString rest = s;
    rest.remove(QRegularExpression(QStringLiteral("[()+\\-*/.]")));
    if (!exactMatch(QStringLiteral("^[A-Fa-f0-9]+$"), rest))
        return false;

    const int n = s.size();
    const QString afterBand = kOperators + ")";
    const QString beforeBand = kOperators + "(";
    for (int i = 0; i < n; ++i) {
        if (!isBandLetter(s[i]))
            continue;
        // In letter form a band is followed by an operator or ")" and preceded by an operator or
        // "(". There is no implied multiplication: "2b1" becomes "2a" and is refused.
        if (i < n - 1 && !afterBand.contains(s[i + 1]))
            return false;
        // A band on its own, such as "b1", is not accepted as a formula.
        if (i == 0 && n == 1)
            return false;
        if (i > 0 && !beforeBand.contains(s[i - 1]))
            return false;
    }
    // One character replaces one character, so n still holds for the scan below.
    for (QChar& c : s)
        if (isBandLetter(c))
            c = QLatin1Char('1');

    int depth = 0;
    QString number;
    // An operator may not be followed by another one, not even a minus: "b1*-b2" is refused,
    // "b1*(-b2)" passes.
    const QString badAfterOp = kOperators + ".)";
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        const bool last = i == n - 1;
        const QChar next = last ? QChar() : s[i + 1];
        if (c.isDigit()) {
            number += c;
            continue;
        }
        if (c == QLatin1Char('.')) {
            // A point needs a digit on both sides. This alone would let "1.2.3" through, so the
            // collected run also goes to isNumber once it ends.
            if (i == 0 || last || !s[i - 1].isDigit() || !next.isDigit())
                return false;
            number += c;
            continue;
        }
        if (!number.isEmpty() && !skyproc::isNumber(number))
            return false;
        number.clear();
        if (c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('/')) {
            if (i == 0 || last || badAfterOp.contains(next))
                return false;
        } else if (c == QLatin1Char('-')) {
            // There is no test for i == 0 here, unlike for the other operators, so a leading minus
            // is allowed: "-b1+b2" passes, "+b1+b2" does not.
            if (last || badAfterOp.contains(next))
                return false;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            // Refuses "2(b1-b2)" through the digit before the parenthesis, and "()" through the
            // character after it.
            if (last || QStringLiteral("+*/.)").contains(next) || (i > 0 && s[i - 1].isDigit()))
                return false;
        } else if (c == QLatin1Char(')')) {
            --depth;
            // The depth is tested at every ")", because "b1)+(b2" would be back at 0 by the end.
            if (i == 0 || (!last && (next == QLatin1Char('(') || next == QLatin1Char('.') || next.isDigit()))
                || depth < 0)
                return false;
        } else {
            return false;
        }
    }
    // A number at the very end has no following character to trigger the test inside the loop.
    if (!number.isEmpty() && !skyproc::isNumber(number))
        return false;
    return depth == 0;
}

namespace {

QPushButton* tokenButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedSize(40, 24);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

indexAddDialog::indexAddDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("indexAddDialog");
    // Without a window frame the dialog needs its own title bar and close button, and the mouse
    // handlers at the end of the file to move it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("QLabel, QLineEdit, QPushButton, QTextEdit{font-family: \"微软雅黑\"; font-size: 16px;}"
                  "QLineEdit, QTextEdit{border: 1px solid #399D2B;}"
                  "QPushButton{background-color: #399D2B; color: white; border-radius: 2px;}");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName("widget_title");
    titleBar->setFixedHeight(50);
    titleBar->setStyleSheet("#widget_title{border-image: url(:/img/public/titlebackground.png);}");
    auto* th = new QHBoxLayout(titleBar);
    m_title = label(titleBar, "label_9", QStringLiteral("添加指数"));
    auto* close = new QToolButton(titleBar);
    close->setObjectName("toolButton_2");
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    th->addWidget(m_title);
    th->addStretch();
    th->addWidget(close);
    outer->addWidget(titleBar);

    auto* body = new QHBoxLayout;
    auto* left = new QGridLayout;
    left->addWidget(label(this, "label_5", QStringLiteral("指数名称")), 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName("lineEdit_2");
    left->addWidget(m_name, 0, 1);
    left->addWidget(label(this, "label_6", QStringLiteral("指数公式")), 1, 0);
    m_formula = new QLineEdit(this);
    m_formula->setObjectName("lineEdit_3");
    left->addWidget(m_formula, 1, 1);
    left->addWidget(label(this, "label_11", QStringLiteral("示例：(b3-b2)/(b2-b1)")), 2, 1);
    left->addWidget(label(this, "label_12", QString()), 3, 1);
    left->addWidget(label(this, "label_10", QStringLiteral("选择波段")), 4, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrollArea");
    scroll->setWidgetResizable(true);
    m_bands = new QTableWidget(6, 1);
    m_bands->setObjectName("tableWidget");
    m_bands->setVerticalHeaderLabels({"b1", "b2", "b3", "b4", "b5", "b6"});
    m_bands->horizontalHeader()->hide();
    m_bands->horizontalHeader()->setStretchLastSection(true);
    m_bands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_bands->setSelectionMode(QAbstractItemView::NoSelection);
    m_bands->setShowGrid(false);
    // Rows are counted from 0, so these are b5 and b6. The code that fills and reads the table
    // handles rows 0 to 3 only.
    m_bands->setRowHidden(4, true);
    m_bands->setRowHidden(5, true);
    scroll->setWidget(m_bands);
    left->addWidget(scroll, 5, 0, 1, 2);
    body->addLayout(left, 1);

    auto* rightBox = new QWidget(this);
    rightBox->setMaximumWidth(160);
    auto* right = new QGridLayout(rightBox);
    right->addWidget(label(rightBox, "label_8", QStringLiteral("公式运算符")), 0, 0, 1, 3);
    // One entry per button, in grid order. A null slot leaves the button unconnected and hidden.
    struct Token {
        const char* name;
        const char* text;
        void (indexAddDialog::*slot)();
    };
    const Token tokens[] = {
        {"pushButton_33", "b1", &indexAddDialog::soltOnBand1Clicked},
        {"pushButton_31", "b2", &indexAddDialog::soltOnBand2Clicked},
        {"pushButton_28", "b3", &indexAddDialog::soltOnBand3Clicked},
        {"pushButton_30", "b4", &indexAddDialog::soltOnBand4Clicked},
        {"pushButton_29", "b5", nullptr},
        {"pushButton_32", "b6", nullptr},
        {"pushButton_16", "+", &indexAddDialog::soltOnAddtionClicked},
        {"pushButton_17", "-", &indexAddDialog::soltOnSubtractionClicked},
        {"pushButton_18", "×", &indexAddDialog::soltOnMultiplicationClicked},
        {"pushButton_19", "/", &indexAddDialog::soltOnDivisionClicked},
        {"pushButton_20", "(", &indexAddDialog::soltOnLeftParenthesesClicked},
        {"pushButton_21", ")", &indexAddDialog::soltOnRightParenthesesClicked},
        {"pushButton_34", "←", &indexAddDialog::soltOnFormulaUndo},
    };
    int k = 0;
    for (const Token& t : tokens) {
        QPushButton* b = tokenButton(rightBox, t.name, QString::fromUtf8(t.text));
        // Three buttons to a row, starting below the caption: k = 4 lands in row 2, column 1. Row
        // 7 holds the next label, so there is room for 18 tokens.
        right->addWidget(b, 1 + k / 3, k % 3);
        if (t.slot)
            connect(b, &QPushButton::clicked, this, t.slot);
        else
            b->hide(); // b5 and b6 are prepared for six-band cameras
        ++k;
    }
    right->addWidget(label(rightBox, "label_7", QStringLiteral("指数说明")), 7, 0, 1, 3);
    m_mark = new QTextEdit(rightBox);
    m_mark->setObjectName("textEdit");
    right->addWidget(m_mark, 8, 0, 1, 3);
    body->addWidget(rightBox);
    outer->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_add->setObjectName("pushButton_13");
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName("pushButton_14");
    bottom->addWidget(m_add);
    bottom->addWidget(quit);
    outer->addLayout(bottom);

    connect(close, &QToolButton::clicked, this, &indexAddDialog::soltOnCancelClicked);
    connect(quit, &QPushButton::clicked, this, &indexAddDialog::soltOnCancelClicked);
    connect(m_add, &QPushButton::clicked, this, &indexAddDialog::soltOnAddIndexClicked);
}

indexAddDialog::~indexAddDialog() = default;

// The title also selects the mode. Only the exact text "修改指数" locks the name and relabels the
// button, and that label is later sent as index_flag.
void indexAddDialog::setDialogTitle(const QString& title)
{
    m_title->setText(title);
    const bool modify = title == QStringLiteral("修改指数");
    m_name->setReadOnly(modify);
    if (modify)
        m_add->setText(QStringLiteral("修改"));
}

void indexAddDialog::setIndexMap(const QVariantMap& map)
{
    m_indexMap = map;
    // QMap returns its keys sorted, so the names are assigned to b1 to b4 in key order, not in the
    // order they were inserted; names after the fourth are not shown.
    const QStringList names = map.value("bandsInfo").value<QMap<QString, QString>>().keys();
    // Fewer than four names leave the remaining rows with empty items.
    for (int row = 0; row < 4; ++row)
        m_bands->setItem(row, 0, new QTableWidgetItem(names.value(row)));
}

void indexAddDialog::setCustomIndexInfo(const QVariantMap& record)
{
    const QVariantList rows = record.value("data").toList();
    // Exactly one record is expected. With none or several the form keeps its present contents.
    if (rows.size() != 1) {
        qDebug() << "setCustomIndexInfo data error>>>" << rows.size();
        return;
    }
    const QVariantMap row = rows.first().toMap();
    m_name->setText(row.value("name").toString());
    m_formula->setText(row.value("formula").toString());
    m_mark->setPlainText(row.value("mark").toString());
    // Items exist only after setIndexMap; without them the band names of the record are dropped.
    for (int i = 0; i < 4; ++i)
        if (QTableWidgetItem* item = m_bands->item(i, 0))
            item->setText(row.value(QStringLiteral("band%1").arg(i + 1)).toString());
}

void indexAddDialog::insertToken(const QString& token)
{
    // The caret position is used before setText, which moves it. Focus returns to the line because
    // the clicked button may have taken it.
    QString text = m_formula->text();
    text.insert(m_formula->cursorPosition(), token);
    m_formula->setText(text);
    m_formula->setFocus(Qt::OtherFocusReason);
    m_formula->setCursorPosition(text.size());
}

void indexAddDialog::soltOnFormulaUndo()
{
    // Removes the last character wherever the caret is, not a whole token: "b1+b2" becomes "b1+b"
    // and needs a second click to lose the band. Empty text stays empty.
    QString text = m_formula->text();
    text.chop(1);
    m_formula->setText(text);
}

QVariantMap indexAddDialog::buildIndexMap() const
{
    // The formula goes out as entered, with b1 and "×", not in the letter form of checkFormula.
    // Keys absent from the map given to setIndexMap yield invalid variants.
    QVariantMap m{{"index_name", m_name->text()},
                  {"index_formula", m_formula->text()},
                  {"index_sensor", m_indexMap.value("iSensor")},
                  {"index_splicing", m_indexMap.value("iSplicingSoft")},
                  {"index_model", m_indexMap.value("iType")},
                  {"index_division", m_indexMap.value("iDivision")},
                  {"index_bandType", m_indexMap.value("iBandType")},
                  {"index_mark", m_mark->toPlainText()}};
    for (int i = 0; i < 4; ++i) {
        const QTableWidgetItem* item = m_bands->item(i, 0);
        m["index_band" + QString::number(i + 1)] = item ? item->text() : QString();
    }
    return m;
}

void indexAddDialog::soltOnOkClicked()
{
    emit signalCustomIndexInsert(buildIndexMap());
    accept();
}

// Closing also ends with accept, so the dialog's result code does not tell whether an index was
// sent; only the signal does.
void indexAddDialog::soltOnCancelClicked() { accept(); }

void indexAddDialog::soltOnAddIndexClicked()
{
    // Only the first failing check is reported, and the dialog stays open with its input kept.
    QString refusal;
    if (m_name->text().isEmpty())
        refusal = QStringLiteral("请填写指数名称！");
    else if (m_formula->text().isEmpty())
        refusal = QStringLiteral("请编辑指数公式！");
    else if (!checkFormula(m_formula->text()))
        refusal = QStringLiteral("请录入正确的公式！");
    if (!refusal.isEmpty()) {
        MyMessageBox box(QStringLiteral("自定义指数"), refusal, 1, this);
        box.exec();
        return;
    }
    QVariantMap m = buildIndexMap();
    m["index_order"] = 0;
    m["index_enable"] = 1;
    // The button's label tells the receiver whether to add or modify, so changing that text
    // changes the data sent.
    m["index_flag"] = m_add->text();
    emit signalCustomIndexInsert(m);
}

void indexAddDialog::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = e->pos();
    }
}

void indexAddDialog::mouseMoveEvent(QMouseEvent* e)
{
    // Positions are relative to the dialog, so the difference is the distance still to move:
    // pressed at (30,10) and now at (35,12), the window shifts by (5,2) and the grabbed point is
    // under the pointer again.
    if (m_pressed)
        move(pos() + e->pos() - m_pressPos);
}

void indexAddDialog::mouseReleaseEvent(QMouseEvent*) { m_pressed = false; }
