/*
 * Lets the user choose a coordinate system and hands it back in m_srs, with m_isCreated telling
 * whether the form was accepted. Zone files of the library, other .prj files, EPSG codes and saved
 * custom parameters all end up in m_loadedSrs, which slotCreateSRS takes over when the user
 * accepts; with nothing loaded it builds a geographic system from the chosen ellipsoid. The
 * members m_ellipsoid, m_projection and m_zone together name a library file, so they have to be
 * set before zoneFolder or zoneFile is used. The accepted selection goes to tempTxt.txt, and the
 * constructor of the next form restores it from there.
 */
#include <framekit/EPSGFrm.h>
#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>
#include <framekit/projectedFrm.h>

#include <compat/textcodec.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_api.h>
#include <ogr_spatialref.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char* const wgs84Wkt =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";
// Has the same semi-major axis as the WGS84 text, 6378137, and differs in the inverse flattening:
// 298.257222101 against 298.257223563.
const char* const cgcs2000Wkt =
    "GEOGCS[\"GCS_CGCS_2000\",DATUM[\"D_CGCS_2000\",SPHEROID[\"CGCS_2000\",6378137,298.257222101]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

// The entry added after the library's zones. Choosing it opens the parameter fields; no file
// stands behind it, so isLibraryZone turns it down.
const QString custom = QStringLiteral("自定义");

// An unset folder stands for the current directory of the process.
QString folderOr(const QString& folder)
{
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

// The lines of a text file: each taken as UTF-8, or as GBK when it is not
// (files made on Windows). Line ends (LF or CR LF) are not part of a line.
bool readLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    // Cleared only once the file is open, so a failed read leaves the caller's list alone. An
    // empty file counts as read and gives no lines.
    lines.clear();
    if (all.isEmpty())
        return true;
    QList<QByteArray> raw = all.split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the final line end, which is no
    // line. Without a final line end there is nothing to remove.
    if (all.endsWith('\n'))
        raw.removeLast();
    for (QByteArray& line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromStdString(compat::LocalToUtf8(line.toStdString()));
    }
    return true;
}

// Replaces the file whole or not at all.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* why)
{
    QSaveFile file(path);
    // commit() is reached only when every byte was written. On the other paths QSaveFile drops its
    // temporary file when it goes out of scope and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

// Gives the system as WKT, or an empty string when GDAL cannot export it; callers test for that.
std::string toWkt(const OGRSpatialReference& srs)
{
    char* wkt = nullptr;
    std::string text;
    if (srs.exportToWkt(&wkt) == OGRERR_NONE && wkt)
        text = wkt;
    // The buffer belongs to the caller of exportToWkt. CPLFree takes a null pointer too, so the
    // failed case needs no branch.
    CPLFree(wkt);
    return text;
}

// A text the box does not hold gives index -1, after which currentText() is empty. Setting the
// index in code does not emit activated(), so callers that need a slot's work must call the slot
// themselves.
void selectText(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text));
}

void warn(QWidget* parent, const QString& title, const QString& text)
{
    myMessageBox::showMyMessageBox(parent, title, text, MsgWarning, MsgButtonOk, true);
}

} // namespace

projectedFrm::projectedFrm(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    initTitleBar();
    updateLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor, le_originLat,
                                                      bt_SaveAsFile, bt_ReadFromFile, cb_touying, cb_qudai})
        w->setEnabled(false);
    // Taken from the box at once, because its slot runs only when the user activates an entry.
    m_ellipsoid = cb_tuoqiu->currentText();

    connect(bt_complete, &QPushButton::clicked, this, &projectedFrm::slotCreateSRS);
    connect(bt_cancel, &QPushButton::clicked, this, &projectedFrm::slotCancel);
    connect(bt_ReadFromFile, &QPushButton::clicked, this, &projectedFrm::slotReadFromFile);
    connect(bt_readfromtxtfile, &QPushButton::clicked, this, &projectedFrm::slotReadFromTxtFile);
    connect(bt_epsg, &QPushButton::clicked, this, &projectedFrm::slotReadFromEPSG);
    connect(bt_SaveAsFile, &QPushButton::clicked, this, &projectedFrm::slotSaveAsFile);
    connect(cb_coordinateSystem, QOverload<int>::of(&QComboBox::activated), this, &projectedFrm::slotCoordinateSystem);
    connect(cb_tuoqiu, QOverload<int>::of(&QComboBox::activated), this, &projectedFrm::addTuoqiu);
    connect(cb_touying, QOverload<int>::of(&QComboBox::activated), this, &projectedFrm::addTouying);
    connect(cb_qudai, QOverload<int>::of(&QComboBox::activated), this, &projectedFrm::selectPrj);

    m_isGeographic = true;
    m_isCreated = false;
    m_defaultSavePath = QDir::home().filePath("projection.prj");
    // Comes last: it runs the selection slots, which change the enabled states, m_ellipsoid and
    // m_isGeographic set up above.
    readTxt();
}

projectedFrm::~projectedFrm() = default;

void projectedFrm::initTitleBar()
{
    m_titleBar->setTitleContent(QStringLiteral("投影"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
}

// For WGS84 and UTM this is the data folder followed by /prjPath/WGS84/UTM/, with the slash at the
// end that zoneFile relies on.
QString projectedFrm::zoneFolder() const
{
    return folderOr(framekit::dataFolder()) + "/prjPath/" + m_ellipsoid + "/" + m_projection + "/";
}

QString projectedFrm::zoneFile() const
{
    return zoneFolder() + m_zone + ".prj";
}

// A zone of the library: a chosen zone name under a chosen ellipsoid and
// projection (a geographic selection names none).
bool projectedFrm::isLibraryZone() const
{
    const QString none = QStringLiteral("NULL");
    return !m_zone.isEmpty() && m_zone != custom && !m_ellipsoid.isEmpty() && m_ellipsoid != none &&
           !m_projection.isEmpty() && m_projection != none;
}

// Reads the box rather than its argument, so readTxt can call it with 0. A text that names neither
// kind of system, such as "NULL", changes nothing.
void projectedFrm::slotCoordinateSystem(int)
{
    const QString system = cb_coordinateSystem->currentText();
    const std::initializer_list<QWidget*> parameters{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor, le_originLat};
    if (system == QStringLiteral("地理坐标系")) {
        for (QWidget* w : {static_cast<QWidget*>(cb_touying), static_cast<QWidget*>(cb_qudai),
                           static_cast<QWidget*>(bt_ReadFromFile), static_cast<QWidget*>(bt_SaveAsFile)})
            w->setEnabled(false);
        for (QWidget* w : parameters)
            w->setEnabled(false);
        m_isGeographic = true;
    } else if (system == QStringLiteral("投影坐标系")) {
        // The five parameter fields are not opened here; that waits until selectPrj sees the
        // custom entry.
        for (QWidget* w : {static_cast<QWidget*>(cb_touying), static_cast<QWidget*>(cb_qudai),
                           static_cast<QWidget*>(bt_ReadFromFile), static_cast<QWidget*>(bt_SaveAsFile)})
            w->setEnabled(true);
        m_isGeographic = false;
    }
}

void projectedFrm::addTuoqiu(int)
{
    m_ellipsoid = cb_tuoqiu->currentText();
    // The listed zones belonged to the former ellipsoid. The list is filled again when a
    // projection is activated.
    cb_qudai->clear();
}

// Lists the zones found for the current m_ellipsoid, which must therefore be up to date. A folder
// that is missing or empty leaves just the custom entry.
void projectedFrm::addTouying(int)
{
    m_projection = cb_touying->currentText();
    const QStringList zones = readFileName(zoneFolder());
    cb_qudai->clear();
    cb_qudai->addItems(zones);
    cb_qudai->addItem(custom);
}

QStringList projectedFrm::readFileName(QString folder)
{
    // Reversed name order puts the highest zone first, for example 51N, 50N, 49N. The names lose
    // the four characters of ".prj", which zoneFile adds again.
    QStringList names = QDir(folder).entryList({"*.prj"}, QDir::Files, QDir::Name | QDir::Reversed);
    for (QString& name : names)
        name.chop(4);
    return names;
}

void projectedFrm::selectPrj(int)
{
    m_zone = cb_qudai->currentText();
    // The custom entry loads nothing: m_loadedSrs stays as it is until slotSaveAsFile has written
    // the typed values.
    if (m_zone == custom) {
        for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor,
                                                          le_originLat, bt_SaveAsFile})
            w->setEnabled(true);
        return;
    }
    // An empty zone or a "NULL" selection ends here without a warning, which keeps the start quiet
    // when readTxt restores a geographic choice.
    if (!isLibraryZone())
        return;
    m_prjFile = zoneFile();
    getFivePara(m_prjFile);
}

void projectedFrm::getFivePara(QString path)
{
    OGRRegisterAll();
    if (!QFileInfo::exists(path)) {
        warn(this, QStringLiteral("读取坐标系文件失败"), QStringLiteral("文件不存在"));
        return;
    }
    QStringList lines;
    if (!readLines(path, lines))
        return;
    // Joining with LF gives one text whatever the line ends in the file were; a final line end is
    // gone.
    const QString text = lines.join(QLatin1Char('\n'));
    osg::ref_ptr<earth::SpatialReference> srs =
        text.isEmpty() ? nullptr : earth::SpatialReference::create(text.toStdString(), "");
    if (!srs.valid()) {
        // empty, or no coordinate system: keep what was loaded before
        warn(this, QStringLiteral("读取坐标系文件失败"), QStringLiteral("坐标文件格式有误"));
        return;
    }
    // The system and the shown parameters are replaced together, after the text has proved usable,
    // so a refused file changes neither.
    m_loadedSrs = srs;
    showParameters(text.toStdString().c_str());
}

void projectedFrm::getFivePara(const char* wkt)
{
    OGRRegisterAll();
    showParameters(wkt);
    m_loadedSrs = earth::SpatialReference::create(wkt, "");
}

void projectedFrm::showParameters(const char* wkt)
{
    OGRSpatialReference srs;
    srs.importFromWkt(wkt);
    struct Field
    {
        const char* parameter;
        QLineEdit* edit;
    };
    const Field fields[] = {{"False_Easting", le_eastOFF},
                            {"False_Northing", le_northOFF},
                            {"Central_Meridian", le_centerLon},
                            {"Scale_Factor", le_scaleFactor},
                            {"Latitude_Of_Origin", le_originLat}};
    for (const Field& f : fields)
        f.edit->setText(QString::number(srs.GetProjParm(f.parameter, 0.0), 'g', 6));
}

void projectedFrm::slotReadFromFile()
{
    const QString path = framekit::getOpenFileName(this, QStringLiteral("打开文件"), QString(), "File(*.prj)");
    if (path.isEmpty())
        return;
    m_zone = path.split(QLatin1Char('/')).last();
    m_prjFile = path;
    getFivePara(path);
}

// Applies the lines of a selection file one after another, so the last usable line decides. Unlike
// readTxt, it stops at the first line that does not have exactly four fields.
void projectedFrm::slotReadFromTxtFile()
{
    const QString path = framekit::getOpenFileName(this, QStringLiteral("打开文件"), QString(), "File(*.txt)");
    QStringList lines;
    if (path.isEmpty() || !readLines(path, lines))
        return;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() != 4)
            break;
        m_ellipsoid = fields[1];
        m_projection = fields[2];
        m_zone = fields[3];
        selectText(cb_coordinateSystem, fields[0]);
        selectText(cb_tuoqiu, m_ellipsoid);
        // A geographic line sets the system and the ellipsoid boxes but looks for no zone.
        if (fields[0] != QStringLiteral("投影坐标系"))
            continue;
        selectText(cb_touying, m_projection);
        // Fills the zone list, without which the next line would find nothing to select. It also
        // rereads m_projection from the box, so a projection the box does not offer becomes empty
        // and isLibraryZone then refuses the line.
        addTouying(0);
        selectText(cb_qudai, m_zone);
        if (isLibraryZone()) {
            m_prjFile = zoneFile();
            getFivePara(m_prjFile);
        }
    }
}

// Restores the last accepted selection by replaying the user's steps in their order: system,
// ellipsoid, projection, zone. A missing file, as on a first start, leaves the form as the
// constructor set it.
void projectedFrm::readTxt()
{
    QStringList lines;
    if (!readLines(QDir(folderOr(framekit::baseFolder())).filePath("tempTxt.txt"), lines))
        return;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 4)
            continue; // the form writes four fields; anything shorter is not its line
        selectText(cb_coordinateSystem, fields[0]);
        // The slots are called by hand since selectText triggers none of them.
        slotCoordinateSystem(0);
        selectText(cb_tuoqiu, fields[1]);
        m_ellipsoid = cb_tuoqiu->currentText();
        cb_qudai->clear();
        selectText(cb_touying, fields[2]);
        addTouying(0);
        selectText(cb_qudai, fields[3]);
        selectPrj(0);
    }
}

// Writes the texts of the four boxes as one line. An empty zone box still gives a fourth field, as
// in "NULL,NULL,NULL,", so readTxt accepts the line. A failed write does not hold up the form.
void projectedFrm::saveTxt()
{
    const QString line = QStringList{cb_coordinateSystem->currentText(), cb_tuoqiu->currentText(),
                                     cb_touying->currentText(), cb_qudai->currentText()}
                             .join(QLatin1Char(','));
    QString why;
    writeWhole(QDir(folderOr(framekit::baseFolder())).filePath("tempTxt.txt"), line.toUtf8(), &why);
}

void projectedFrm::slotReadFromEPSG()
{
    int code = 0;
    {
        EPSGFrm form;
        form.exec();
        // m_epsgCode is read only after acceptance; a cancelled form changes nothing here.
        if (!form.m_isAccepted)
            return;
        code = form.m_epsgCode;
    }
    OGRSpatialReference srs;
    if (srs.importFromEPSG(code) != OGRERR_NONE) {
        warn(this, QStringLiteral("Warning"), QStringLiteral("无法从EPSG编码确定投影或基准！"));
        return;
    }
    // The string made by toWkt lives until the end of this statement, so the pointer holds for the
    // whole call.
    getFivePara(toWkt(srs).c_str());
}

void projectedFrm::slotSaveAsFile()
{
    const QString path =
        framekit::getSaveFileName(this, QStringLiteral("保存文件"), m_defaultSavePath, "PRJ File(*.prj)");
    if (path.isEmpty())
        return;
    OGRSpatialReference srs;
    if (m_ellipsoid == QStringLiteral("WGS84"))
        srs.SetFromUserInput(wgs84Wkt);
    else if (m_ellipsoid == QStringLiteral("CGCS2000"))
        srs.SetFromUserInput(cgcs2000Wkt);
    // The geographic base has to be in place first; this call puts a projected system around it,
    // named for example WGS84_UTM.
    srs.SetProjCS((m_ellipsoid + "_" + m_projection).toUtf8().constData());
    if (m_projection == QStringLiteral("UTM"))
        srs.SetProjection("Transverse_Mercator");
    else if (m_projection == QStringLiteral("Gauss_Kruger"))
        srs.SetProjection("Gauss_Kruger");
    // SetTM takes the latitude of origin first, then central meridian, scale, easting and
    // northing, which is not the order of the fields on the form. Text that is no number counts as
    // 0.
    srs.SetTM(le_originLat->text().toDouble(), le_centerLon->text().toDouble(), le_scaleFactor->text().toDouble(),
              le_eastOFF->text().toDouble(), le_northOFF->text().toDouble());
    const std::string wkt = toWkt(srs);
    if (wkt.empty()) {
        warn(this, QStringLiteral("保存投影文件失败"), QString::fromUtf8(CPLGetLastErrorMsg()));
        return;
    }
    QString why;
    if (!writeWhole(path, QByteArray::fromStdString(wkt), &why)) {
        // Nothing was saved: the form stays open to another try.
        warn(this, QStringLiteral("保存投影文件失败"), path + "：" + why);
        return;
    }
    // Taken over only after the file is written, so a failed save leaves the earlier system and
    // the open fields alone.
    m_loadedSrs = earth::SpatialReference::create(wkt, "");
    // Without a slash lastIndexOf gives -1, and mid(0) then keeps the whole name.
    m_zone = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_prjFile = path;
    // The parameters now match the saved file; choosing the custom entry again reopens them.
    for (QWidget* w : std::initializer_list<QWidget*>{le_eastOFF, le_northOFF, le_centerLon, le_scaleFactor,
                                                      le_originLat, bt_SaveAsFile})
        w->setEnabled(false);
}

void projectedFrm::slotCreateSRS()
{
    // A loaded system goes before the ellipsoid box, which counts only when nothing has been
    // loaded.
    if (m_loadedSrs.valid()) {
        m_srs = m_loadedSrs;
    } else {
        OGRSpatialReference srs;
        // Any ellipsoid other than WGS84, "NULL" included, gives CGCS2000.
        const char* text = m_ellipsoid == QStringLiteral("WGS84") ? wgs84Wkt : cgcs2000Wkt;
        const std::string wkt = srs.SetFromUserInput(text) == OGRERR_NONE ? toWkt(srs) : std::string();
        osg::ref_ptr<earth::SpatialReference> made = wkt.empty() ? nullptr : earth::SpatialReference::create(wkt, "");
        if (!made.valid()) {
            warn(this, QStringLiteral("Warning"), QStringLiteral("无法从EPSG编码确定投影或基准！"));
            // Leaves the form open with m_isCreated unchanged, so the user can choose again.
            return;
        }
        m_srs = made;
    }
    saveTxt();
    m_isCreated = true;
    close();
}

void projectedFrm::slotCancel()
{
    m_isCreated = false;
    close();
}
