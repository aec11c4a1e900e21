/*
 * Builds the processing settings page in code and keeps its controls consistent with each other.
 * The constructor builds the sections, connects the signals, adds the handle slider and last reads
 * the save folder from the local database. Spin boxes hold the threshold values that the getters
 * return; the coupled sliders follow them through paired slots, and an exchange ends once a value
 * no longer changes. Choosing an algorithm shows the section it needs. The folder dialogs, the
 * algorithm switch and the add, delete and modify actions are refused while a batch runs, and
 * index edits are passed to the main window.
 */
#include "datasetwidget.h"

#include "customsliderform.h"
#include "datawidget.h"
#include "mainwindow.h"
#include "mymessagebox.h"
#include "public.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QWidget* section(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double step, int decimals,
                     double value)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    // Decimals come before range and value because the box rounds both to its current precision,
    // two places by default. The range comes before the value, since a new box runs from 0 to
    // 99.99 and would clamp a negative one.
    s->setDecimals(decimals);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setValue(value);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return s;
}

QSlider* plainSlider(QWidget* parent, const char* name, int lo, int hi, int page, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    // The range must be set before the value: a new slider runs from 0 to 99 and would turn 450
    // into 99 or -100 into 0.
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(page);
    s->setValue(value);
    return s;
}

// A threshold row: caption, slider with its two end captions, value box.
void thresholdRow(QGridLayout* grid, int row, QLabel* caption, QSlider* s, QLabel* leftEnd, QLabel* rightEnd,
                  QDoubleSpinBox* value)
{
    // Fills two grid rows, row and row + 1, so the next threshold must start at least two further
    // down.
    grid->addWidget(caption, row, 0);
    grid->addWidget(s, row, 1, 1, 2);
    grid->addWidget(value, row, 3);
    grid->addWidget(leftEnd, row + 1, 1, Qt::AlignLeft);
    grid->addWidget(rightEnd, row + 1, 2, Qt::AlignRight);
}

} // namespace

// Stores the parent given here apart from parentWidget(), which changes if a layout takes over the
// page. The slots cast it to MainWindow and do nothing if it is something else.
DataSetWidget::DataSetWidget(int userPower, QWidget* parent) : QWidget(parent), m_mainWindow(parent)
{
    Q_UNUSED(userPower);
    // Must come first: the code below uses the members it sets and looks up widgets by object
    // name.
    buildForm();
    // The combo box starts at index 0, NDVI, which needs none of these three sections;
    // slotOnAlgorithmChanged shows them later.
    m_indexSection->hide();
    m_coverageSection->hide();
    m_cropSection->hide();
    m_inputButton->hide();
    // The colour scheme belongs to custom indices and coverage only (see
    // slotOnAlgorithmChanged), also when the save folder cannot be read below.
    m_colourLabel->hide();
    m_colour->hide();

    connect(m_output->parentWidget()->findChild<QToolButton*>("toolButton_10"), &QToolButton::clicked, this,
            &DataSetWidget::slotOnSetOutputFolder);
    connect(m_inputButton, &QToolButton::clicked, this, &DataSetWidget::slotOnSetInputFolder);
    connect(m_algorithm, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DataSetWidget::slotOnAlgorithmChanged);
    connect(m_gredSlider, &QSlider::valueChanged, this, &DataSetWidget::slotOnGREDValueChanged);
    connect(m_gred, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DataSetWidget::slotOnGREDSpinChanged);
    connect(m_ndviSoil, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DataSetWidget::slotOnNDVIDoubleValueChanged);
    connect(m_ndviVeg, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DataSetWidget::slotOnVegetationDoubleValueChanged);
    // sliderReleased comes only when the handle is let go, so setValue calls made by the spin
    // boxes do not return here and no loop forms.
    connect(m_cropNdviSlider, &QSlider::sliderReleased, this, &DataSetWidget::slotOnNdviThrChanged);
    connect(m_cropGredSlider, &QSlider::sliderReleased, this, &DataSetWidget::slotOnGredThrChanged);
    // The crop sliders run from the spin boxes at once, back only on release.
    connect(m_cropNdvi, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double d) { m_cropNdviSlider->setValue(int(900 - d * 1000)); });
    connect(m_cropGred, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double d) { m_cropGredSlider->setValue(int(d * 10000 + 300)); });
    // Custom index table.
    connect(findChild<QPushButton*>("pushButton_19"), &QPushButton::clicked, this, &DataSetWidget::slotOnAddCustomIndex);
    connect(findChild<QPushButton*>("pushButton_20"), &QPushButton::clicked, this, &DataSetWidget::slotOnDeleteIndex);
    connect(findChild<QPushButton*>("pushButton_21"), &QPushButton::clicked, this, &DataSetWidget::slotOnModifyIndex);
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &DataSetWidget::slotOnCustomDoubleClicked);
    connect(m_table, &QTableWidget::itemChanged, this, &DataSetWidget::slotOnItemDataChanged);
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (const QTableWidgetItem* name = m_table->item(row, 1))
            qDebug() << "selectClientInfo 333>>> lonlat" << name->text()
                     << (m_table->item(row, 2) ? m_table->item(row, 2)->text() : QString());
    });
    // Column 0 holds the check state that slotOnItemDataChanged reads, so it is hidden and not
    // removed.
    m_table->hideColumn(0);
    m_table->setColumnWidth(1, 200);

    // buildCoverageSection leaves widget_21 empty for this slider. Three segments give two
    // handles, and their start values 0.5 and 0.75 must equal those of m_ndviSoil and m_ndviVeg,
    // since nothing copies them over at start.
    auto* holder = findChild<QWidget*>("widget_21");
    m_sliderForm = new customSliderForm(holder);
    m_sliderForm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_sliderForm, 0, 0);
    m_sliderForm->show();
    m_sliderForm->setSliderInfo(
        {{"flag", 2}, {"count", 3}, {"min", 0}, {"max", 1}, {"valueA", 0.5}, {"valueB", 0.75}});
    m_sliderForm->relayout(3);
    connect(m_sliderForm, &customSliderForm::signalDragButtonValue, this, &DataSetWidget::slotOnDragButtonValue);

    QString saveFolder;
    bool queryOk = false;
    // queryOk tells a failed query from one that ran and found no folder; only the failure leaves
    // the constructor early.
    readStationSaveFolder(&saveFolder, &queryOk);
    if (!queryOk)
        return; // the page still works; a later save-folder change fills the folders
    if (!saveFolder.isEmpty()) {
        m_input->setText(saveFolder);
        const QString output = QStringLiteral("%1/%2").arg(saveFolder, "output");
        m_output->setText(output);
        if (!QDir(output).exists()) {
            qDebug() << "sinitDis:" << false << output;
            if (!QDir().mkpath(output))
                qDebug() << "mkpath err:" << output;
        }
    }
    m_inputFolder = m_input->text();
    // Runs after the sections exist, because findChildren sees only the widgets present now. A
    // spin box, combo box or slider added later would still react to the wheel.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->inherits("QComboBox") || w->inherits("QDoubleSpinBox") || w->inherits("QSlider"))
            w->installEventFilter(this);
    for (const char* name : {"label_28", "lineEdit_7", "toolButton_12"})
        if (QWidget* w = findChild<QWidget*>(name))
            w->hide();
}

DataSetWidget::~DataSetWidget() = default;

void DataSetWidget::buildForm()
{
    setObjectName("DataSetWidget");
    resize(625, 720);
    setWindowTitle("Form");
    setStyleSheet("QLabel{font-family: \"微软雅黑\"; font-size: 16px; color: black;}"
                  "QToolButton, QPushButton{font-size: 16px; color: white; background-color: #399D2B;"
                  " border: 1px solid #EBEBEB; border-radius: 4px;}"
                  "QDoubleSpinBox, QLineEdit{border: 1px solid #45BD7D; background: transparent; border-radius: 2px;}"
                  "QSlider::handle:horizontal{background: #399D2B;}");
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrollArea");
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto* contents = section(scroll, "scrollAreaWidgetContents");
    auto* v = new QVBoxLayout(contents);
    v->setSpacing(6);
    v->setContentsMargins(6, 6, 6, 6);
    // The sections are created with this page as parent and move to contents when the layout takes
    // them; findChild still reaches them, as it searches all levels.
    v->addWidget(buildAlgorithmSection());
    v->addWidget(m_indexSection = buildIndexSection());
    v->addWidget(buildFolderSection());
    v->addWidget(m_coverageSection = buildCoverageSection());
    v->addWidget(m_cropSection = buildCropSection());
    for (QWidget* w : buildRegistrationPanels())
        v->addWidget(w);
    v->addStretch();
    scroll->setWidget(contents);
    outer->addWidget(scroll);
}

QWidget* DataSetWidget::buildAlgorithmSection()
{
    QWidget* w = section(this, "widget");
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(9, 0, 9, 0);
    QLabel* caption = label(w, "label_31", tr("算法类型："));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_algorithm = new QComboBox(w);
    m_algorithm->setObjectName("comboBox_7");
    // The position in this list is the algorithm number: getAlgorithmType returns it and
    // slotOnAlgorithmChanged tests for 3, 4 and 5. A new entry in the middle would shift the
    // meaning of those after it.
    m_algorithm->addItems({"NDVI", "GNDVI", "NDRE", tr("自定义指数"), tr("植被覆盖度"), tr("农作物长势"),
                           tr("单通道反射率文件"), tr("多通道合成反射率文件")});
    m_algorithm->setEditable(false);
    h->addWidget(caption);
    h->addWidget(m_algorithm, 1);
    return w;
}

QWidget* DataSetWidget::buildIndexSection()
{
    QWidget* w = section(this, "widget_3");
    auto* v = new QVBoxLayout(w);
    v->setObjectName("verticalLayout_4");
    v->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, 3, w);
    m_table->setObjectName("tableWidget");
    m_table->setHorizontalHeaderLabels({tr("使用"), tr("指数名称"), tr("指数公式")});
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setDefaultSectionSize(100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    // Cells are not edited in place; names and formulas change through the main window's dialog,
    // which the modify button and a double click open.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setDragEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(m_table, 10);
    QWidget* buttons = section(w, "widget_14");
    auto* g = new QGridLayout(buttons);
    g->setObjectName("gridLayout_7");
    g->setContentsMargins(0, 0, 0, 0);
    int column = 1;
    for (auto [name, text] : {std::pair{"pushButton_19", tr("添加")}, std::pair{"pushButton_20", tr("删除")},
                              std::pair{"pushButton_21", tr("修改")}}) {
        auto* b = new QPushButton(text, buttons);
        b->setObjectName(name);
        g->addWidget(b, 0, column++);
    }
    v->addWidget(buttons, 1);
    return w;
}

QWidget* DataSetWidget::buildFolderSection()
{
    QWidget* w = section(this, "widget_2");
    auto* g = new QGridLayout(w);
    g->setObjectName("gridLayout");
    g->addWidget(label(w, "label_23", tr("输入路径：")), 0, 0);
    m_input = new QLineEdit(w);
    m_input->setObjectName("lineEdit_5");
    m_input->setReadOnly(true);
    g->addWidget(m_input, 0, 1);
    m_inputButton = new QToolButton(w);
    m_inputButton->setObjectName("toolButton_11");
    m_inputButton->setText("...");
    g->addWidget(m_inputButton, 0, 3);
    g->addWidget(label(w, "label_24", tr("输出路径：")), 1, 0);
    m_output = new QLineEdit(w);
    m_output->setObjectName("lineEdit_6");
    g->addWidget(m_output, 1, 1);
    auto* outButton = new QToolButton(w);
    outButton->setObjectName("toolButton_10");
    outButton->setText("...");
    g->addWidget(outButton, 1, 3);
    m_colourLabel = label(w, "label_38", tr("着色方案："));
    g->addWidget(m_colourLabel, 2, 0);
    m_colour = new QComboBox(w);
    m_colour->setObjectName("comboBox_9");
    m_colour->setIconSize(QSize(280, 14));
    // Icons count from 1 and the combo index from 0, so getColorRampIndex 0 stands for color1.png
    // and 4 for color5.png.
    for (int i = 1; i <= 5; ++i)
        m_colour->addItem(QIcon(QStringLiteral(":/img/public/color%1.png").arg(i)), QString());
    m_colour->setEditable(false);
    g->addWidget(m_colour, 2, 1);
    g->addWidget(section(w, "widget_12"), 3, 1);
    return w;
}

QWidget* DataSetWidget::buildCoverageSection()
{
    QWidget* w = section(this, "widget_10");
    auto* v = new QVBoxLayout(w);

    QWidget* ndvi = section(w, "widget_15");
    auto* g1 = new QGridLayout(ndvi);
    g1->addWidget(label(ndvi, "label_49", tr("植被识别")), 0, 0);
    g1->addWidget(section(ndvi, "widget_21"), 0, 1, 1, 2);
    m_ndviSoil = spin(ndvi, "doubleSpinBox", 0, 1, 0.001, 3, 0.5);
    m_ndviVeg = spin(ndvi, "doubleSpinBox_10", 0, 1, 0.001, 3, 0.75);
    g1->addWidget(m_ndviSoil, 1, 1, Qt::AlignLeft);
    g1->addWidget(m_ndviVeg, 1, 2, Qt::AlignRight);
    v->addWidget(ndvi);

    QWidget* shadow = section(w, "widget_16");
    auto* g2 = new QGridLayout(shadow);
    m_gredSlider = plainSlider(shadow, "horizontalSlider_3", -300, 100, 0, -100);
    m_gred = spin(shadow, "doubleSpinBox_3", -0.03, 0.05, 0.001, 3, 0.01);
    thresholdRow(g2, 0, label(shadow, "label_51", tr("阴影剔除")), m_gredSlider,
                 label(shadow, "label_3", tr("扩大范围")), label(shadow, "label_30", tr("缩小范围")), m_gred);
    v->addWidget(shadow);

    QWidget* wrong = section(w, "widget_20");
    auto* g3 = new QGridLayout(wrong);
    m_rrvi = spin(wrong, "doubleSpinBox_9", 1, 2, 0.01, 2, 1.7);
    // Shown beside the box, coupled to nothing.
    thresholdRow(g3, 0, label(wrong, "label_52", tr("误提取剔除")), plainSlider(wrong, "horizontalSlider_5", -300, 100, 0, -100),
                 label(wrong, "label_5", tr("缩小范围")), label(wrong, "label_43", tr("扩大范围")), m_rrvi);
    v->addWidget(wrong);
    return w;
}

QWidget* DataSetWidget::buildCropSection()
{
    QWidget* w = section(this, "widget_13");
    auto* g = new QGridLayout(w);
    g->setObjectName("gridLayout_6");
    // This slider runs against its box: 200 means 0.7 and 700 means 0.2, so moving right lowers
    // the threshold, towards the caption for a wider range.
    m_cropNdviSlider = plainSlider(w, "horizontalSlider_2", 200, 700, 1, 450);
    m_cropNdvi = spin(w, "doubleSpinBox36", 0.2, 0.7, 0.1, 2, 0.2);
    thresholdRow(g, 0, label(w, "label_40", tr("农作物识别")), m_cropNdviSlider, label(w, "label_41", tr("缩小范围")),
                 label(w, "label_42", tr("扩大范围")), m_cropNdvi);
    // Offset by 300 at 10000 units per 1.0: slider 0 is -0.03, 300 is 0 and 800 is 0.05, the same
    // ends as the box.
    m_cropGredSlider = plainSlider(w, "horizontalSlider_4", 0, 800, 1, 400);
    m_cropGred = spin(w, "doubleSpinBox37", -0.03, 0.05, 0.01, 2, 0);
    thresholdRow(g, 3, label(w, "label_44", tr("阴影剔除")), m_cropGredSlider, label(w, "label_45", tr("缩小范围")),
                 label(w, "label_46", tr("扩大范围")), m_cropGred);
    return w;
}

// Returns whether a folder was found and reports through queryOk whether the query ran at all. The
// folder string must be empty on entry, since it is left untouched when nothing is found and the
// result depends on it.
bool DataSetWidget::readStationSaveFolder(QString* folder, bool* queryOk) const
{
    *queryOk = false;
    sqlite3* db = Public::shared()->getLocalDb();
    if (!db)
        return false;
    char** table = nullptr;
    int rows = 0, columns = 0;
    // The result is one flat array of (rows + 1) * columns texts, so with 5 columns the header
    // fills 0 to 4 and the second column of the first record is at 6. An SQL NULL comes as a null
    // pointer, hence the test before reading.
    const int rc = sqlite3_get_table(db, "SELECT * FROM HIGHT_INFO_T WHERE LocalID = 1;", &table, &rows, &columns,
                                     nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_free_table(table);
        return false;
    }
    *queryOk = true;
    // Row 0 of the table holds the column names; the save folder is the second column.
    if (rows > 0 && columns > 1 && table[columns + 1])
        *folder = QString::fromUtf8(table[columns + 1]);
    // The text lives in the table, so fromUtf8 has to copy it before this call.
    sqlite3_free_table(table);
    return !folder->isEmpty();
}

QWidget* DataSetWidget::mainWindow() const { return m_mainWindow; }

// Besides answering, this shows a modal message when a batch runs. Callers therefore test for a
// selected row first, so that a click without one brings up no message. Without a data widget
// nothing counts as running.
bool DataSetWidget::refusedWhileBatchRuns()
{
    if (!m_dataWidget || m_dataWidget->isComputeRunning() != 1)
        return false;
    MyMessageBox box(QStringLiteral("系统提示"), QStringLiteral("批处理运算正在进行中，请稍后再试！"), 1, this);
    box.exec();
    return true;
}

// Returning true ends the event before the control handles it. The filter sees only the controls
// on which the constructor installed it.
bool DataSetWidget::eventFilter(QObject* object, QEvent* event)
{
    // The wheel scrolls the page and never changes a value.
    if (event->type() == QEvent::Wheel
        && (object->inherits("QDoubleSpinBox") || object->inherits("QComboBox") || object->inherits("QSlider")))
        return true;
    return QWidget::eventFilter(object, event);
}

QString DataSetWidget::getInputFolder() const { return m_input->text(); }
void DataSetWidget::setInputFolder(const QString& folder) { m_input->setText(folder); }
int DataSetWidget::getAlgorithmType() const { return m_algorithm->currentIndex(); }
int DataSetWidget::getColorRampIndex() const { return m_colour->currentIndex(); }

// The order is fixed for callers that read by position: the two handle values, the shadow
// threshold, then the false extraction threshold.
QList<double> DataSetWidget::getCoverageThresholds() const
{
    return {m_ndviSoil->value(), m_ndviVeg->value(), m_gred->value(), m_rrvi->value()};
}

QList<double> DataSetWidget::getNdviGredThresholds() const { return {m_cropNdvi->value(), m_cropGred->value()}; }

void DataSetWidget::slotOnAlgorithmChanged(int index)
{
    // Also ends the second run caused by the reset below: with 2 kept and 4 chosen during a batch,
    // setCurrentIndex(2) calls this slot again, finds 2 equal to 2 and stops without a second
    // message.
    if (index == m_algorithmIndex)
        return;
    if (refusedWhileBatchRuns()) {
        m_algorithm->setCurrentIndex(m_algorithmIndex);
        return;
    }
    m_algorithmIndex = index;
    // An index outside 0 to 7, such as -1 for no selection, is remembered but changes nothing on
    // the page.
    if (index < 0 || index > 7)
        return;
    m_indexSection->setVisible(index == 3);
    m_coverageSection->setVisible(index == 4);
    m_cropSection->setVisible(index == 5);
    m_colourLabel->setVisible(index == 3 || index == 4);
    m_colour->setVisible(index == 3 || index == 4);
    // Entries 6 and 7 stand for reflectance files, so both flags are false for them; 0 to 5 give
    // true.
    const bool render = index <= 5;
    emit sgEnableOutputBtnOrNot(render, render);
}

// One box step of 0.001 is 10 slider units. A drag to -123 gives -0.0123, which the box rounds to
// -0.012; if that changes the box, slotOnGREDSpinChanged puts the slider at -120. The box is then
// set to the value it already has, which emits nothing, so the exchange ends.
void DataSetWidget::slotOnGREDValueChanged(int value) { m_gred->setValue(value / 10000.0); }
void DataSetWidget::slotOnGREDSpinChanged(double value) { m_gredSlider->setValue(int(value * 10000)); }
void DataSetWidget::slotOnNDVIValueChanged(int value) { m_ndviSoil->setValue(value / 100.0); }

// Keeps the lower limit at or below the upper one, equality allowed. Typing 0.8 with the upper box
// at 0.75 sets this box to 0.75, and selectAll lets the next key replace the text.
void DataSetWidget::slotOnNDVIDoubleValueChanged(double value)
{
    if (value > m_ndviVeg->value()) {
        m_ndviSoil->setValue(m_ndviVeg->value()); // runs this rule again, which moves the handle
        m_ndviSoil->selectAll();
    } else {
        m_sliderForm->setHandleValue(0, float(value));
    }
}

void DataSetWidget::slotOnVegetationDoubleValueChanged(double value)
{
    // The same rule from the other side: 0.4 against a lower box of 0.5 becomes 0.5, and the
    // repeated run moves handle 1 there.
    if (value < m_ndviSoil->value()) {
        m_ndviVeg->setValue(m_ndviSoil->value());
        m_ndviVeg->selectAll();
    } else {
        m_sliderForm->setHandleValue(1, float(value));
    }
}

void DataSetWidget::slotOnDragButtonValue(int tag, float value)
{
    if (sender() != m_sliderForm)
        return;
    // Setting the box runs its own slot, which sends the rounded value back to the handle: a drag
    // to 0.5234 becomes 0.523 in box and handle.
    if (tag == 0)
        m_ndviSoil->setValue(double(value));
    else if (tag == 1)
        m_ndviVeg->setValue(double(value));
}

// The box keeps two decimals: release at 453 gives 0.447, the box shows 0.45 and, if that is a
// change, its signal moves the slider to 450.
void DataSetWidget::slotOnNdviThrChanged() { m_cropNdvi->setValue((900 - m_cropNdviSlider->value()) / 1000.0); }
void DataSetWidget::slotOnGredThrChanged() { m_cropGred->setValue((m_cropGredSlider->value() - 300) / 10000.0); }

// Replaces the output folder as well, including one the operator chose, and creates it if missing.
// m_inputFolder stays as it was; slotOnUpdateSavePath sets it too.
void DataSetWidget::setClientInputFolder(const QString& path)
{
    m_input->setText(path);
    const QString output = path + "/output";
    m_output->setText(output);
    if (!QDir(output).exists()) {
        qDebug() << "setClientInputFolder:" << false << path;
        if (!QDir().mkpath(output))
            qDebug() << "mkpath err:" << output;
    }
}

void DataSetWidget::slotOnUpdateSavePath(QString path)
{
    setClientInputFolder(path);
    m_inputFolder = path;
}

// A folder chosen by the operator; empty when refused or cancelled.
QString DataSetWidget::chooseFolder(const QString& caption)
{
    if (refusedWhileBatchRuns())
        return {};
    return QFileDialog::getExistingDirectory(this, caption, "C:\\", QFileDialog::ShowDirsOnly);
}

void DataSetWidget::slotOnSetOutputFolder()
{
    const QString dir = chooseFolder(tr("请选输出文件夹"));
    if (!dir.isEmpty())
        m_output->setText(dir);
}

void DataSetWidget::slotOnSetInputFolder()
{
    const QString dir = chooseFolder(tr("请选择输入文件夹"));
    if (dir.isEmpty())
        return;
    // Unlike setInputFolder, this path also emits a signal, so a listener can follow the new
    // folder.
    m_input->setText(dir);
    emit sgInputPathToPlayDirectory(dir);
}

void DataSetWidget::soltOnInputFolderChanged()
{
    if (auto* w = dynamic_cast<MainWindow*>(m_mainWindow))
        if (QDir(m_input->text()).exists())
            w->slotOnPlayDirectoryContentInTreeWidget(m_input->text());
}

// Custom index table

void DataSetWidget::setCustomIndexList(const QVariantMap& list)
{
    // Cleared before the empty test, so an empty list leaves an empty table.
    m_table->setRowCount(0);
    if (list.isEmpty())
        return;
    // setItem emits itemChanged, and for column 0 that would make slotOnItemDataChanged send a
    // half-filled list to the main window. The early return stands before this line so that the
    // connection survives it.
    disconnect(m_table, &QTableWidget::itemChanged, this, &DataSetWidget::slotOnItemDataChanged);
    const QStringList names = list.value("nameList").toStringList();
    const QStringList formulas = list.value("formulaList").toStringList();
    const QStringList enabled = list.value("enableList").toStringList();
    // The names set the row count; value(i) gives an empty string where another list is shorter,
    // so a missing flag means unchecked.
    for (int i = 0; i < names.size(); ++i) {
        m_table->insertRow(i);
        auto* check = new QTableWidgetItem(QString());
        check->setCheckState(enabled.value(i) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(i, 0, check);
        m_table->setItem(i, 1, new QTableWidgetItem(names.value(i)));
        m_table->setItem(i, 2, new QTableWidgetItem(formulas.value(i)));
    }
    m_table->setMinimumHeight(30 * m_table->rowCount() + 50);
    // Must pair with the one disconnect above; a second connection would send each change twice.
    connect(m_table, &QTableWidget::itemChanged, this, &DataSetWidget::slotOnItemDataChanged);
}

void DataSetWidget::selectIndexByName(const QString& name)
{
    // Looks through the cells of all columns for the text as a part, ignoring case. A text found
    // in two cells, such as a name also used in a formula, selects nothing.
    const QList<QTableWidgetItem*> found = m_table->findItems(name, Qt::MatchContains);
    if (found.size() == 1)
        m_table->selectRow(found.first()->row());
}

// Remembers name and formula of the current row for getCurrentCustomIndex, so it has to run before
// the table is refilled and the current row is lost. Without a current row the memory is emptied.
QStringList DataSetWidget::keepCurrentCustomIndexViaChanged()
{
    QStringList kept;
    const int row = m_table->currentRow();
    if (row >= 0 && m_table->item(row, 1) && m_table->item(row, 2))
        kept << m_table->item(row, 1)->text() << m_table->item(row, 2)->text();
    m_indexNames = kept;
    qDebug() << "keepCurrentCustomIndexViaChanged" << m_indexNames;
    return kept;
}

QVariantMap DataSetWidget::getCurrentCustomIndex()
{
    QStringList list;
    // The live row goes first; the pair kept by keepCurrentCustomIndexViaChanged serves when no
    // row is current. The list can still be empty, so callers must expect that.
    const int row = m_table->currentRow();
    if (row >= 0 && m_table->item(row, 1) && m_table->item(row, 2)) {
        list << m_table->item(row, 1)->text() << m_table->item(row, 2)->text();
        qDebug() << "noauto_getCurrentCustomIndex" << list;
    } else {
        list = m_indexNames;
        qDebug() << "auto_getCurrentCustomIndex" << list;
    }
    qDebug() << "getCurrentCustomIndex" << list;
    return {{"input", m_input->text()}, {"output", m_output->text()}, {"list", list}};
}

void DataSetWidget::slotOnAddCustomIndex()
{
    auto* w = dynamic_cast<MainWindow*>(m_mainWindow);
    if (!w || refusedWhileBatchRuns())
        return;
    w->showAddCustomIndexDialog();
}

void DataSetWidget::slotOnDeleteIndex()
{
    const int row = m_table->currentRow();
    auto* w = dynamic_cast<MainWindow*>(m_mainWindow);
    // currentRow is -1 without a current cell. The index is handed over by its name, not its row.
    if (row < 0 || !w || refusedWhileBatchRuns() || !m_table->item(row, 1))
        return;
    w->deleteCustomIndex(m_table->item(row, 1)->text());
}

void DataSetWidget::slotOnModifyIndex()
{
    const int row = m_table->currentRow();
    auto* w = dynamic_cast<MainWindow*>(m_mainWindow);
    if (row < 0 || !w || refusedWhileBatchRuns() || !m_table->item(row, 1))
        return;
    w->showModifyCustomIndexDialog(m_table->item(row, 1)->text());
}

void DataSetWidget::slotOnCustomDoubleClicked(QTableWidgetItem* item)
{
    if (!item || !item->tableWidget() || item->row() < 0)
        return;
    auto* w = dynamic_cast<MainWindow*>(m_mainWindow);
    if (!w || refusedWhileBatchRuns() || !m_table->item(item->row(), 1))
        return;
    w->showModifyCustomIndexDialog(m_table->item(item->row(), 1)->text());
}

// Sends the whole list, not just the changed row. Only the check column counts, so changes to a
// name or formula cell stop at the first test.
void DataSetWidget::slotOnItemDataChanged(QTableWidgetItem* item)
{
    auto* w = dynamic_cast<MainWindow*>(m_mainWindow);
    if (!item || item->column() != 0 || !w)
        return;
    QStringList names, formulas, orders, enabled;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* check = m_table->item(row, 0);
        // Flags are written as "1" and "0", the form setCustomIndexList reads back.
        enabled << (check && check->checkState() == Qt::Checked ? "1" : "0");
        orders << QString::number(row);
        names << (m_table->item(row, 1) ? m_table->item(row, 1)->text() : QString());
        formulas << (m_table->item(row, 2) ? m_table->item(row, 2)->text() : QString());
    }
    w->updateCustomIndexList(
        {{"nameList", names}, {"formulaList", formulas}, {"orderList", orders}, {"enableList", enabled}});
}
