// Accountdesk on a real MariaDB: the management window (offscreen widgets,
// message boxes and file choosers answered on the screen), its store's cascades, the
// import from python3-xlwt workbooks and GBK text, the rights dialog and the
// password change, checked with the mariadb client, mariadb-dump and
// Python's hashlib.
#include "accountfixture.h"
#include "accounttools.h"
#include "managewindow.h"
#include "personalinfo.h"
#include "revisepassword.h"
#include "userimport.h"
#include "userrole.h"

#include <compat/password.h>
#include <compat/textcodec.h>
#include <framekit/FramekitServices.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QPushButton>
#include <QRegExp>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

namespace {

using Accountdesk = AccountFixture;

// Searches all levels of the tree for the exact text; null when no item has it, the first match
// when several do.
QTreeWidgetItem* findUnit(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Clicks a unit in the tree, as the mouse does.
void clickUnit(ManageUsersFrm& window, QTreeWidgetItem* item)
{
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    tree->setCurrentItem(item);
    // setCurrentItem sends no mouse click, so the slot a click would reach is called here by its
    // name.
    QMetaObject::invokeMethod(&window, "slotItemChanged", Q_ARG(QTreeWidgetItem*, item), Q_ARG(int, 0));
}

// Reads column 2, the login name, in row order. A view without a model gives an empty list, the
// same as a unit without users.
QStringList listedUsers(ManageUsersFrm& window)
{
    QAbstractItemModel* model = window.findChild<QTableView*>("tableV_user")->model();
    QStringList users;
    for (int row = 0; model && row < model->rowCount(); ++row)
        users << model->index(row, 2).data().toString();
    return users;
}

// A fresh base folder for the plug-in, holding accountdesk.ini with `settings`.
QString baseWithSettings(const QString& name, const QByteArray& settings)
{
    const QString base = suitetest::freshDir(name);
    QFile ini(base + "/accountdesk.ini");
    if (ini.open(QIODevice::WriteOnly))
        ini.write(settings);
    // The base folder outlives this call: a test that comes here sets an empty QString at its end,
    // so that later tests don't read these settings.
    framekit::setBaseFolder(base);
    return base;
}

// Upper-case hex of the UTF-8 bytes, to compare with the server's HEX(). A name with quotes or
// backslashes can then stand in a query without escaping: a\'b becomes 615C2762.
QString hexOf(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

} // namespace

// Pasted into a query, the first name would make a WHERE clause true for all rows; the second,
// between quotes, would be read as an escape and shrink to a'b. Both go in through a rename in the
// tree, and then have to list exactly their own users.
TEST_F(Accountdesk, HostileNamesAreStoredVerbatimAndListOnlyTheirUsers)
{
    const QString quoteOr = "x' OR '1'='1";
    const QString backslash = "a\\'b";
    AccountStore store(conn);
    ASSERT_TRUE(store.insertUser("other", "other", "pw", "分部A", "admin")) << store.lastError().toStdString();
    // Neither a rename nor a listing has any business in the archive tables; the checksums are
    // compared again at the end.
    const QString before = sql("CHECKSUM TABLE pc_users_del, users_role_del").join(";");

    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    for (const QString& name : {quoteOr, backslash}) {
        // Both rounds can look for 新建项1: the first round renames its unit, which frees the name
        // for the second.
        clickUnit(window, findUnit(tree, "总部"));
        QMetaObject::invokeMethod(&window, "slotAddCompany");
        QTreeWidgetItem* made = findUnit(tree, "新建项1");
        ASSERT_NE(made, nullptr);
        tree->setCurrentItem(made);
        window.findChild<QPushButton*>("bt_revise")->click();
        // Marks the item as being edited before its text changes. The order matters, since the
        // rename is set off by setText.
        QMetaObject::invokeMethod(&window, "setItemEditable", Q_ARG(QTreeWidgetItem*, made), Q_ARG(int, 0));
        made->setText(0, name);
        // The second click leaves edit mode again, so the next round starts as the first did.
        window.findChild<QPushButton*>("bt_revise")->click();
    }
    ASSERT_TRUE(store.insertUser("O'Brien", "O'Brien", "pw", backslash, "admin"));

    EXPECT_EQ(sql("SELECT COUNT(*) FROM users_role WHERE HEX(company) IN ('" + hexOf(quoteOr) + "', '" +
                  hexOf(backslash) + "')"),
              QStringList{"2"});
    EXPECT_EQ(sql("SELECT HEX(name), HEX(company) FROM pc_users WHERE username LIKE 'O%Brien'"),
              QStringList{hexOf("O'Brien") + "\t" + hexOf(backslash)});

    // The first name has no users, so a row listed under it would belong to another unit, such as
    // "other" in 分部A.
    for (const QString& name : {quoteOr, backslash}) {
        clickUnit(window, findUnit(tree, name));
        EXPECT_EQ(listedUsers(window), name == backslash ? QStringList{"O'Brien"} : QStringList())
            << name.toStdString();
    }
    EXPECT_EQ(sql("CHECKSUM TABLE pc_users_del, users_role_del").join(";"), before);
    // One question for each of the two renames, and no error box between them.
    EXPECT_EQ(boxes(), QStringList({"修改所选项|确定修改所选项及关联项？", "修改所选项|确定修改所选项及关联项？"}));
}

// 科室1 gets a user and a child unit, so a rename has to change three places: its own row, the
// user's company and the child's shangji.
TEST_F(Accountdesk, RenameCarriesUsersAndChildrenAndRefusesTakenNames)
{
    AccountStore store(conn);
    ASSERT_TRUE(store.insertUser("科员", "keyuan", "pw", "科室1", "admin"));
    ASSERT_TRUE(store.addUnit("小组", "科室1", "admin"));
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    QTreeWidgetItem* unit = findUnit(tree, "科室1");
    ASSERT_NE(unit, nullptr);
    clickUnit(window, unit);
    window.findChild<QPushButton*>("bt_revise")->click();

    // Another unit's name is refused; a name differing from the unit's own
    // only in case (the same name to the server's unique key) is not.
    const QString ask = "修改所选项|确定修改所选项及关联项？";
    // `to` is the text typed, `kept` the text the item must show afterwards, `box` the single
    // message expected.
    struct Case { QString to; QString kept; QString box; };
    const Case cases[] = {{"分部A", "科室1", "Warning|已有同名项！"}, {"Keshi", "Keshi", ask}, {"KESHI", "KESHI", ask},
                          {"科室2", "科室2", ask}};
    // The cases build on each other: 科室1 survives the refusal, then becomes Keshi, KESHI and at
    // last 科室2. Reordering them changes the expected names.
    for (const Case& c : cases) {
        clicker.clear();
        QMetaObject::invokeMethod(&window, "setItemEditable", Q_ARG(QTreeWidgetItem*, unit), Q_ARG(int, 0));
        unit->setText(0, c.to);
        EXPECT_EQ(boxes(), QStringList{c.box});
        EXPECT_EQ(unit->text(0), c.kept);
    }
    // A single row under 分部A: the names in between left no copies behind.
    EXPECT_EQ(sql("SELECT company FROM users_role WHERE shangji = '分部A'"), QStringList{"科室2"});
    EXPECT_EQ(sql("SELECT shangji FROM users_role WHERE company = '小组'"), QStringList{"科室2"});
    // The table shows the unit's users under the new name at once.
    QAbstractItemModel* model = window.findChild<QTableView*>("tableV_user")->model();
    // Read without another click on the unit, so the model must have been refreshed by the rename
    // itself. Column 4 is the company.
    EXPECT_EQ(model->index(0, 4).data().toString(), "科室2");
    // The time depends on the run, so its shape is checked and not its value. It is the display
    // text that UserTableModel::data makes for column 6.
    EXPECT_TRUE(QRegExp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d").exactMatch(model->index(0, 6).data().toString()))
        << model->index(0, 6).data().toString().toStdString();
    clickUnit(window, unit);
    EXPECT_EQ(listedUsers(window), QStringList{"keyuan"});
}

// Three stages on one tree: the walk over a cycle, a cascade the server refuses halfway, and the
// same cascade when it goes through.
TEST_F(Accountdesk, DeletingAUnitArchivesItsTreeInOneTransaction)
{
    AccountStore store(conn);
    // A cycle of parents below 科室1 must not keep the walk going.
    ASSERT_TRUE(store.addUnit("环甲", "科室1", "admin"));
    ASSERT_TRUE(store.addUnit("环乙", "环甲", "admin"));
    // 环甲 is under 科室1 and 环乙 under 环甲; putting 科室1 under 环乙 closes the ring. The walk has to name
    // each unit once and stop.
    sql("UPDATE users_role SET shangji = '环乙' WHERE company = '科室1'");
    sql("UPDATE users_role SET shangji = '科室1' WHERE company = '环甲'");
    EXPECT_EQ(store.unitTree("科室1"), QStringList({"科室1", "环甲", "环乙"}));
    // Opens the ring again. The cascade below starts at 分部A and reaches 科室1 through this parent.
    sql("UPDATE users_role SET shangji = '分部A' WHERE company = '科室1'");

    // The server refuses the second delete: nothing of the cascade stays.
    QSqlQuery trigger(conn);
    // The trigger fires for each deleted row but refuses 科室1 alone, so work done for other units
    // before it has to be rolled back.
    ASSERT_TRUE(trigger.exec("CREATE TRIGGER keep_unit BEFORE DELETE ON users_role FOR EACH ROW "
                             "IF OLD.company = '科室1' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'unit kept'; "
                             "END IF"))
        << trigger.lastError().text().toStdString();
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    QTreeWidgetItem* branch = findUnit(tree, "分部A");
    clickUnit(window, branch);
    QMetaObject::invokeMethod(&window, "slotDelCompany");
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[0], "删除所选项|确定删除所选项及其子项？");
    // The text set in the trigger must reach the user through the driver's error, or the box
    // wouldn't say why the deletion failed.
    EXPECT_TRUE(boxes()[1].startsWith("Database Error|") && boxes()[1].contains("unit kept")) << boxes()[1].toStdString();
    // Five rows are 总部, 分部A, 科室1, 环甲 and 环乙: the whole tree is still there, and the archive below
    // is empty.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM users_role").first(), "5");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM users_role_del").first(), "0");
    // The tree item may go only once the database has let the unit go.
    EXPECT_NE(findUnit(tree, "分部A"), nullptr);

    sql("DROP TRIGGER keep_unit");
    clicker.clear();
    // Runs on the same selection as the refused attempt, so a failure must leave the window ready
    // for another try.
    QMetaObject::invokeMethod(&window, "slotDelCompany");
    EXPECT_EQ(boxes(), QStringList{"删除所选项|确定删除所选项及其子项？"});
    // airport stands in for the copied rights: 1 in 分部A and 科室1, 0 in the two units made by
    // addUnit. A copy that lost the rights or mixed up the rows would show here.
    QStringList archived = sql("SELECT company, shangji, airport, deltor FROM users_role_del");
    // The query has no ORDER BY, so both lists are sorted before they are compared.
    archived.sort();
    QStringList expected = {"分部A\t总部\t1\tadmin", "科室1\t分部A\t1\tadmin", "环甲\t科室1\t0\tadmin",
                            "环乙\t环甲\t0\tadmin"};
    expected.sort();
    EXPECT_EQ(archived, expected);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM users_role_del WHERE deltor = 'admin'").first(), "4");
    EXPECT_EQ(sql("SELECT company FROM users_role"), QStringList{"总部"});
    EXPECT_EQ(findUnit(tree, "分部A"), nullptr);
}

// The archive may hold several rows of one login name, so the stamp of who deleted and when can't
// go by name alone.
TEST_F(Accountdesk, DeletingAUserStampsOnlyItsNewArchiveRow)
{
    // An older deletion of the same login name in the same unit. Only its name, 旧, tells it from
    // the row to come.
    sql("INSERT INTO pc_users_del (name, username, company, deltor, delTime) VALUES "
        "('旧', 'user7', '科室1', 'someone', '2000-01-01 00:00:00')");
    AccountStore store(conn);
    ASSERT_TRUE(store.insertUser("新", "user7", "pw", "科室1", "admin"));
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    clickUnit(window, findUnit(tree, "科室1"));
    auto* table = window.findChild<QTableView*>("tableV_user");
    ASSERT_EQ(listedUsers(window), QStringList{"user7"});
    // deleteSlot works on the rows selected in the table, not on the unit in the tree.
    table->selectRow(0);
    QMetaObject::invokeMethod(&window, "deleteSlot");
    EXPECT_EQ(boxes(), QStringList{"删除所选项|确定删除所选项？"});
    EXPECT_TRUE(listedUsers(window).isEmpty());
    // The old row keeps its deltor and its time from 2000; a stamp by username would have
    // overwritten both.
    EXPECT_EQ(sql("SELECT name, deltor, delTime FROM pc_users_del WHERE name = '旧'"),
              QStringList{"旧\tsomeone\t2000-01-01 00:00:00"});
    // Compared with the server's NOW() with ten seconds of slack, because the exact second of the
    // deletion isn't known to the test.
    EXPECT_EQ(sql("SELECT name, company, deltor, ABS(TIMESTAMPDIFF(SECOND, delTime, NOW())) < 10 FROM pc_users_del "
                  "WHERE name = '新'"),
              QStringList{"新\t科室1\tadmin\t1"});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users WHERE username = 'user7'").first(), "0");
}

// Cuts the connection itself instead of letting a statement fail, so no rollback can be sent from
// this side; the server has to drop the open transaction.
TEST_F(Accountdesk, AUserDeletionCutOffMidwayLeavesNothingBehind)
{
    AccountStore store(conn);
    // Two users, so that the cut can fall when one deletion is already done and there is something
    // to undo.
    for (const char* name : {"first", "victim"})
        ASSERT_TRUE(store.insertUser(name, name, "pw", "科室1", "admin"));
    // The second user's delete waits in the server until the connection is
    // killed, as when the server goes away in the middle of the cascade.
    QSqlQuery id(conn);
    // The sleep holds the delete open for up to 20 seconds and shows in the process list as "User
    // sleep", the state the killer waits for.
    ASSERT_TRUE(id.exec("CREATE TRIGGER hang_user BEFORE DELETE ON pc_users FOR EACH ROW "
                        "IF OLD.username = 'victim' THEN DO SLEEP(20); END IF"))
        << id.lastError().text().toStdString();
    // Asked on conn, because the number has to be that of the connection the window deletes
    // through. It must be read now, as conn is busy during the deletion.
    ASSERT_TRUE(id.exec("SELECT CONNECTION_ID()") && id.next());
    const QString connection = id.value(0).toString();

    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    clickUnit(window, findUnit(tree, "科室1"));
    ASSERT_EQ(listedUsers(window).size(), 2);
    auto* table = window.findChild<QTableView*>("tableV_user");
    table->selectAll();
    const QString client = QString("mariadb -N -h %1 -P %2 -u %3 %4")
                               .arg(db.server().host())
                               .arg(db.server().port())
                               .arg(db.server().adminUser(), db.name());
    QProcess killer;
    // The password goes to the client through MYSQL_PWD, which keeps it off the command line and
    // avoids a prompt.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", db.server().adminPassword());
    killer.setProcessEnvironment(env);
    // Polls up to 300 times with 0.05 seconds between, so for at least 15 seconds. exec puts the
    // KILL command in the shell's place, so the exit code checked below is the client's own.
    killer.start("sh", {"-c", QString("for i in $(seq 300); do "
                                      "%1 -e \"SELECT 1 FROM information_schema.processlist WHERE id = %2 AND "
                                      "state = 'User sleep'\" | grep -q 1 && exec %1 -e 'KILL %2'; sleep 0.05; done")
                                  .arg(client, connection)});
    // The killer must be running before deleteSlot, which blocks this thread until the server
    // answers or the connection is gone.
    ASSERT_TRUE(killer.waitForStarted());
    QMetaObject::invokeMethod(&window, "deleteSlot");
    // (the boxes' event loops may have seen the killer end already)
    ASSERT_TRUE(killer.state() == QProcess::NotRunning || killer.waitForFinished(60000));
    EXPECT_EQ(killer.exitCode(), 0) << killer.readAllStandardError().toStdString();

    // The question and the error come first; how many more boxes the dead connection brings is
    // left open.
    ASSERT_GE(boxes().size(), 2);
    EXPECT_EQ(boxes()[0], "删除所选项|确定删除所选项？");
    EXPECT_TRUE(boxes()[1].startsWith("Database Error|")) << boxes()[1].toStdString();
    // "first" has to be back as well: a deletion that committed user by user would leave only
    // "victim" here and one row in the archive.
    EXPECT_EQ(sql("SELECT username FROM pc_users WHERE company = '科室1' ORDER BY username"),
              QStringList({"first", "victim"}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users_del").first(), "0");
}

// Unit names are unique in the whole table, not just among the children of one parent.
TEST_F(Accountdesk, NewUnitsTakeTheFirstFreeName)
{
    AccountStore store(conn);
    // 1 and 3 are taken under 总部 while the new units go under 分部A. The first call therefore gets
    // 新建项2, and the second has to step over 3 to 新建项4.
    ASSERT_TRUE(store.addUnit("新建项1", "总部", "admin"));
    ASSERT_TRUE(store.addUnit("新建项3", "总部", "admin"));
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    QMetaObject::invokeMethod(&window, "slotAddCompany");
    QMetaObject::invokeMethod(&window, "slotAddCompany");
    EXPECT_EQ(sql("SELECT company FROM users_role WHERE shangji = '分部A' ORDER BY company"),
              QStringList({"新建项2", "新建项4", "科室1"}));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
}

// Goes from adding a user, through editing the password in the table, to the point where no name
// is left.
TEST_F(Accountdesk, AddUsersTakesAFreeNameWithTheDefaultPasswordAndStops)
{
    const QString base = baseWithSettings("base", "[users]\ndefaultPassword=起始Pw1\n");
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    // Put in behind the open window's back and into another unit, so the name has to be checked
    // against the database and not against the table on show. The new user is user4 although user2
    // is free: gaps aren't filled first.
    sql("INSERT INTO pc_users (username, company) VALUES ('user1', '科室1'), ('user3', '科室1')");
    window.findChild<QPushButton*>("bt_addUser")->click();
    const QStringList row = sql("SELECT name, company, creator, password FROM pc_users WHERE username = 'user4'");
    ASSERT_EQ(row.size(), 1) << sql("SELECT username FROM pc_users").join(" ").toStdString();
    const QStringList fields = row.first().split('\t');
    EXPECT_EQ(fields.mid(0, 3), QStringList({"新用户", "分部A", "admin"}));
    // The default password has Chinese characters, so this also shows that the ini is read with
    // the right encoding before hashing.
    EXPECT_TRUE(pythonVerifies(fields[3], "起始Pw1")) << fields[3].toStdString();
    EXPECT_EQ(listedUsers(window), QStringList{"user4"});

    // A password typed into the table in edit mode is stored as its hash.
    auto* revise = window.findChild<QPushButton*>("bt_revise");
    revise->click();
    QAbstractItemModel* model = window.findChild<QTableView*>("tableV_user")->model();
    // setData swaps the text for its hash at once. The model submits by hand, so the database sees
    // the change with the second click on the button.
    EXPECT_TRUE(model->setData(model->index(0, 3), "改过的Pw"));
    revise->click();
    // The label is back to its text outside edit mode, which shows that the submit was accepted.
    EXPECT_EQ(revise->text(), "编辑");
    const QString changed = sql("SELECT password FROM pc_users WHERE username = 'user4'").value(0);
    EXPECT_TRUE(changed.startsWith("pbkdf2_sha256$") && pythonVerifies(changed, "改过的Pw")) << changed.toStdString();

    // Every name up to user99 taken: nothing is added, and the loop ends
    // without a message (none left over from an import refused before).
    file = base + "/again.txt";
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    // user4 was made above, so this line is refused: one box for the line and one for the summary.
    again.write("又一个,user4,pw\n");
    again.close();
    window.findChild<QPushButton*>("bt_import")->click();
    EXPECT_EQ(boxes().size(), 2) << boxes().join("\n").toStdString();
    clicker.clear();
    // seq_5_to_99 is a virtual table of MariaDB's sequence engine with one row per number. With 1,
    // 3 and 4 present, these 95 rows leave no usable name.
    sql("INSERT INTO pc_users (username) SELECT CONCAT('user', seq) FROM seq_5_to_99");
    window.findChild<QPushButton*>("bt_addUser")->click();
    // 95 rows from the sequence, user1, user3 and user4 make 98, and one user was there from the
    // start. A hundredth row would mean that a user was added after all.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users").first(), "99");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    framekit::setBaseFolder(QString());
}

// A guessed or empty password would let anyone log in as the new user, so the button has to refuse
// until one is set.
TEST_F(Accountdesk, AddUsersWithoutADefaultPasswordAddsNobodyAndSaysWhy)
{
    const QString base = suitetest::freshDir("nodefault");
    framekit::setBaseFolder(base);
    QFile ini(base + "/accountdesk.ini");
    // The key is missing in the first round and present but empty in the second; both count as not
    // set.
    for (const QByteArray& settings : {QByteArray(), QByteArray("[users]\ndefaultPassword=\n")}) {
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(settings);
        ini.close();
        clicker.clear();
        // Made anew in each round and after the file is written, so the result doesn't depend on
        // when the settings are read.
        ManageUsersFrm window;
        clickUnit(window, findUnit(window.findChild<QTreeWidget*>("treeW_user"), "分部A"));
        window.findChild<QPushButton*>("bt_addUser")->click();
        EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users WHERE username LIKE 'user%'").first(), "0");
        ASSERT_EQ(boxes().size(), 1) << settings.toStdString();
        // The message has to name the key, since that is what the reader must look for in the ini.
        EXPECT_TRUE(boxes()[0].startsWith("提示|未设置新用户的默认密码") && boxes()[0].contains("defaultPassword"));
        ini.remove();
    }
    framekit::setBaseFolder(QString());
}

// A line is cut at commas first, then at blanks, then at slashes; the first
// cut into three wins, and what it leaves in the values stays there.
TEST(SplitUserLine, TriesCommaThenBlankThenSlash)
{
    // For "a,b c d" the comma gives two parts and the blank three, so the comma stays in the first
    // value. "a,b c" gives two, two and one, so nothing. Four parts don't count as three, an empty
    // middle part spoils the line, and blanks around commas are not trimmed.
    const struct {
        const char* line;
        QStringList values;
    } cases[] = {
        {"张三,zhangsan,pw", {"张三", "zhangsan", "pw"}},
        {"王 五,wang5,pw 5", {"王 五", "wang5", "pw 5"}},
        {"王五 , wang5 , pw5", {"王五 ", " wang5 ", " pw5"}},
        {"刘/七 liu/qi pw7", {"刘/七", "liu/qi", "pw7"}},
        {"赵六/zhao,liu/pw6", {"赵六", "zhao,liu", "pw6"}},
        {"a,b c d", {"a,b", "c", "d"}},
        {"a,b c", {}},
        {"a,b,c,d", {}},
        {"空,,pw", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitUserLine(QString::fromUtf8(c.line)), c.values) << c.line;
}

// The right is looked up in the logged-in user's own unit, 总部, so taking it away there closes the
// window for all units.
TEST_F(Accountdesk, WithoutTheUserManageRightTheWindowIsReadOnly)
{
    sql("UPDATE users_role SET usermanage = 0 WHERE company = '总部'");
    ManageUsersFrm window;
    EXPECT_FALSE(window.canManage());
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    // isHidden and not isVisible: the window was never shown, so isVisible would be false for each
    // button, whatever the right.
    for (const char* name : {"bt_revise", "bt_addUser", "bt_delete", "bt_import"})
        EXPECT_TRUE(window.findChild<QPushButton*>(name)->isHidden()) << name;
    const QString before = sql("CHECKSUM TABLE pc_users, users_role").join(";");
    // A hidden button doesn't stop a slot from being called, so each slot has to check the right
    // itself. The checksums prove that no row changed.
    for (const char* slot : {"addUsers", "slotAddCompany", "slotDelCompany", "ImportUsers", "revise"})
        QMetaObject::invokeMethod(&window, slot);
    EXPECT_EQ(sql("CHECKSUM TABLE pc_users, users_role").join(";"), before);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
}

// Covers what happens to a flag on saving: kept when its box is disabled, otherwise written as 0
// or 1 from the box.
TEST_F(Accountdesk, RightsDialogKeepsWhatItCannotChange)
{
    // 总部 lacks obstacle and jkfx; 科室1 has obstacle, not jkfx, and a 2 for basics.
    sql("UPDATE users_role SET obstacle = 0, jkfx = 0 WHERE company = '总部'");
    sql("UPDATE users_role SET obstacle = 1, jkfx = 0, basics = 2, adds = 1, dels = 0 WHERE company = '科室1'");
    UserRoleFrm dialog;
    // The unit name has to be set before show(), since the dialog reads the unit's rights when it
    // appears.
    dialog.unitName = "科室1";
    dialog.show();
    auto* obstacle = dialog.findChild<QCheckBox*>("ckb_zawfx");
    // ckb_zawfx is the box for obstacle. It is off and unchecked although 科室1 has a 1 there, so
    // the save can't take this flag from the box.
    EXPECT_FALSE(obstacle->isEnabled());
    EXPECT_FALSE(obstacle->isChecked());
    // A stored 2 doesn't count as granted; only a 1 checks the box.
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("ckb_basic")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("ckb_insert")->isChecked());
    dialog.findChild<QCheckBox*>("ckb_delete")->setChecked(true);
    dialog.findChild<QPushButton*>("bt_ok")->click();
    EXPECT_EQ(boxes(), QStringList{"提示|更新成功！"});
    // adds stays 1, dels turns 1 by the click, and basics goes from 2 to 0 because its box is
    // enabled and unchecked. jkfx stays 0, and obstacle keeps its loaded 1 behind the disabled
    // box.
    EXPECT_EQ(sql("SELECT adds, dels, basics, jkfx, obstacle FROM users_role WHERE company = '科室1'"),
              QStringList{"1\t1\t0\t0\t1"});
}

namespace {

// Writes a workbook with python3-xlwt: rows of cells, numbers as numbers.
// Returns the row count that xlrd reads back.
int writeXls(const QString& path, const QString& rowsPython)
{
    // The rows go in as Python source, so the caller decides by quotes whether a cell is text or a
    // number. The path is passed as an argument and needs no quoting.
    const QString script = "import sys, xlwt, xlrd\n"
                           "rows = " + rowsPython + "\n"
                           "book = xlwt.Workbook(); sheet = book.add_sheet('users')\n"
                           "for r, row in enumerate(rows):\n"
                           "    for c, v in enumerate(row): sheet.write(r, c, v)\n"
                           "book.save(sys.argv[1])\n"
                           "print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)\n";
    QProcess python;
    python.start(suitetest::python(), {"-c", script, path});
    // -1 can't be a row count, so a missing module or a timeout fails the caller's ASSERT before
    // the importer is blamed for a bad workbook.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toInt();
}

} // namespace

// One window goes through a series of files, so each import also shows that the one before left it
// usable.
TEST_F(Accountdesk, ImportsSpreadsheetsAndGbkText)
{
    const QString dir = suitetest::freshDir("import");
    ManageUsersFrm window;
    auto* tree = window.findChild<QTreeWidget*>("treeW_user");
    clickUnit(window, findUnit(tree, "分部A"));
    // Drops the boxes of the import before, lays the path ready for the file chooser and clicks.
    // The boxes found afterwards belong to this file alone.
    auto import = [&](const QString& path) {
        clicker.clear();
        file = path;
        window.findChild<QPushButton*>("bt_import")->click();
    };

    // Numeric cells give "1001" and "123456"; a row with an empty cell is bad.
    const QString xls = dir + "/users.xls";
    ASSERT_EQ(writeXls(xls, "[['张一', 1001, 123456], ['李二', 'lier', 'pw2'], ['空', '', 'pw']]"), 3);
    import(xls);
    ASSERT_EQ(chooser.asked().size(), 1);
    EXPECT_EQ(chooser.asked()[0].title, "导入关键点文件");
    EXPECT_EQ(chooser.asked()[0].filters, QStringList{"File(*.xls *.txt)"});
    EXPECT_FALSE(chooser.asked()[0].save);
    // A bad row is reported and skipped, and the summary counts it: two good rows and one failure
    // out of three.
    EXPECT_EQ(boxes(), QStringList({"提示|数据格式有误！", "结束|导入结束：成功2行，失败1行"}));
    const QStringList one = sql("SELECT name, company, creator, password FROM pc_users WHERE username = '1001'");
    ASSERT_EQ(one.size(), 1);
    // The cell was a number, so this fails if it reaches the hash as "123456.0".
    EXPECT_TRUE(pythonVerifies(one.first().split('\t')[3], "123456"));
    EXPECT_EQ(one.first().section('\t', 0, 2), "张一\t分部A\tadmin");
    EXPECT_EQ(listedUsers(window).size(), 2);

    // Again: both refused by the unique login name, with the driver's text.
    import(xls);
    // Two duplicates, the bad row and the summary. Workbook rows are counted from 0 in the
    // messages, while lines of a text file are counted from 1.
    ASSERT_EQ(boxes().size(), 4);
    EXPECT_TRUE(boxes()[0].startsWith("错误|第0行用户名已存在，导入失败\n") && boxes()[0].contains("Duplicate"));
    EXPECT_EQ(boxes()[3], "结束|导入结束：成功0行，失败3行");

    // Four columns: every row refused.
    const QString wide = dir + "/wide.xls";
    ASSERT_EQ(writeXls(wide, "[['a', 'b', 'c', 'd'], ['e', 'f', 'g', 'h']]"), 2);
    import(wide);
    // There is one message for each refused row, and the import still runs on to its summary.
    EXPECT_EQ(boxes(), QStringList({"提示|数据格式有误！", "提示|数据格式有误！", "结束|导入结束：成功0行，失败2行"}));

    // A damaged workbook: a message, nothing read.
    const QString broken = dir + "/broken.xls";
    QFile damaged(broken);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, 'x'));
    damaged.close();
    import(broken);
    // A single box, so no summary follows: a file that can't be opened is an error and not an
    // import of nothing.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("错误|"));
    // One whose shared strings claim more than they hold (FreeXL read past
    // its buffer for it, then ended the program): the reader's reason, and
    // the window goes on.
    const QString strings = dir + "/strings.xls";
    QProcess fixture;
    fixture.start(suitetest::python(), {suitetest::sourceDir() + "/platform/compat/tests/sheets_fixture.py",
                                        "biff8-damaged", "phonetic-past-end", strings});
    // Without this check a fixture that failed to write would look like an unreadable workbook and
    // hide the cause.
    ASSERT_TRUE(fixture.waitForFinished(30000) && fixture.exitCode() == 0);
    import(strings);
    ASSERT_EQ(boxes().size(), 1);
    // Compared up to "at", so the position the reader names may change without breaking the test.
    EXPECT_TRUE(boxes()[0].startsWith("错误|" + strings + ": not a readable .xls workbook (damaged file: SST record at"))
        << boxes()[0].toStdString();

    // GBK text: comma, blank and slash lines, a two-field line, an empty last line.
    const QString txt = dir + "/users.txt";
    QFile text(txt);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray::fromStdString(compat::Utf8ToLocal(
        "张三,zhangsan,pw\r\n王五 wangwu pw5\n赵六/zhaoliu/pw6\n两段,only\n空,,pw\n\n")));
    text.close();
    import(txt);
    EXPECT_EQ(boxes(), QStringList({"提示|第4行有误！\r\n是否继续读取？", "提示|第5行有误！\r\n是否继续读取？",
                                  "提示|第6行有误！\r\n是否继续读取？", "结束|导入结束：成功3行，失败3行"}));
    // Compared as bytes: the name must have been turned from GBK into UTF-8 on its way to the
    // table.
    EXPECT_EQ(sql("SELECT HEX(name) FROM pc_users WHERE username = 'zhangsan'"), QStringList{hexOf("张三")});
    EXPECT_EQ(sql("SELECT name FROM pc_users WHERE username IN ('wangwu', 'zhaoliu') ORDER BY username"),
              QStringList({"王五", "赵六"}));

    // Cancel at a bad line stops reading.
    sql("DELETE FROM pc_users WHERE username IN ('zhangsan', 'wangwu', 'zhaoliu')");
    QFile bad(txt);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("bad line\nzhangsan,zhangsan,pw\n");
    bad.close();
    // The boxes before this were answered to go on. Now the good second line has to stay unread.
    answer = 1;
    import(txt);
    EXPECT_EQ(boxes().first(), "提示|第1行有误！\r\n是否继续读取？");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users WHERE username = 'zhangsan'").first(), "0");
}

// A large import: many rows a statement in one transaction, a row the server
// refuses in the middle of a statement named alone, the passwords at the
// settings' cost; the first right password check stores the full cost.
TEST_F(Accountdesk, ImportsManyAtTheSettingsCostAndRehashesAtTheFirstCheck)
{
    // At 2000 iterations the 1200 hashes take little time; at full cost they would dominate the
    // run.
    const QString base = baseWithSettings("bulk", "[import]\npasswordIterations=2000\n");
    sql("INSERT INTO pc_users (name, username, company) VALUES ('已有', 'u0700', '科室1')");
    QByteArray lines;
    for (int i = 1; i <= 1200; ++i)
        lines += QStringLiteral("用户%1,u%2,Pw-%1\n").arg(i).arg(i, 4, 10, QChar('0')).toUtf8();
    file = base + "/many.txt";
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(lines);
    text.close();
    ManageUsersFrm window;
    clickUnit(window, findUnit(window.findChild<QTreeWidget*>("treeW_user"), "分部A"));
    // One second is taken off because the stored time has whole seconds: an import begun at
    // 10:00:05.7 may store 10:00:05, which would look earlier than its start.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    window.findChild<QPushButton*>("bt_import")->click();
    const QDateTime after = QDateTime::currentDateTime();
    // One refused line and the summary. A duplicate that took its whole statement down would bring
    // more boxes and a smaller count.
    ASSERT_EQ(boxes().size(), 2) << boxes().join("\n").toStdString();
    EXPECT_TRUE(boxes()[0].startsWith("错误|第700行用户名已存在，导入失败\n") && boxes()[0].contains("Duplicate"));
    EXPECT_EQ(boxes()[1], "结束|导入结束：成功1199行，失败1行");
    EXPECT_EQ(sql("SELECT COUNT(*), MIN(username), MAX(username) FROM pc_users WHERE company = '分部A'"),
              QStringList{"1199\tu0001\tu1200"});
    // Every row as its line gives it, the unit, the importing user and the
    // local time of the import, in each batch (the first, the one split
    // into rows, the shorter last one).
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users WHERE company = '分部A' AND creator = 'admin' AND "
                  "name = CONCAT('用户', CAST(SUBSTRING(username, 2) AS UNSIGNED))"),
              QStringList{"1199"});
    EXPECT_EQ(sql("SELECT name, company, creator FROM pc_users WHERE username IN ('u0001', 'u0701', 'u1200') "
                  "ORDER BY username"),
              QStringList({"用户1\t分部A\tadmin", "用户701\t分部A\tadmin", "用户1200\t分部A\tadmin"}));
    // Formatted with a T between date and time, the form that Qt::ISODate parses below.
    const QStringList times =
        sql("SELECT DATE_FORMAT(MIN(createTime), '%Y-%m-%dT%H:%i:%s'), DATE_FORMAT(MAX(createTime), "
            "'%Y-%m-%dT%H:%i:%s') FROM pc_users WHERE company = '分部A'").value(0).split('\t');
    ASSERT_EQ(times.size(), 2);
    EXPECT_LE(before, QDateTime::fromString(times[0], Qt::ISODate)) << times[0].toStdString();
    EXPECT_LE(QDateTime::fromString(times[1], Qt::ISODate), after) << times[1].toStdString();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM pc_users WHERE company = '分部A' AND password LIKE 'pbkdf2_sha256$2000$%'"),
              QStringList{"1199"});
    // The line right after the refused one: if the passwords slipped by one place when the batch
    // was split, they would show here as Pw-700 or Pw-702.
    const QString stored = sql("SELECT password FROM pc_users WHERE username = 'u0701'").value(0);
    EXPECT_TRUE(pythonVerifies(stored, "Pw-701")) << stored.toStdString();

    AccountStore store(conn);
    bool dbOk = false;
    // A wrong password must leave the stored hash alone; otherwise a failed attempt could replace
    // it.
    EXPECT_FALSE(store.checkPassword("u0701", "Pw-700", &dbOk));
    EXPECT_EQ(sql("SELECT password FROM pc_users WHERE username = 'u0701'").value(0), stored);
    // The plain password is at hand only while it is checked, so this is the moment to store it
    // again, going from 2000 to 600000 iterations.
    EXPECT_TRUE(store.checkPassword("u0701", "Pw-701", &dbOk));
    const QString full = sql("SELECT password FROM pc_users WHERE username = 'u0701'").value(0);
    EXPECT_TRUE(full.startsWith("pbkdf2_sha256$600000$") && pythonVerifies(full, "Pw-701")) << full.toStdString();
    framekit::setBaseFolder(QString());
}

// A value that isn't a positive number falls back to the default, and one above the full cost is
// cut down to it.
TEST(ImportIterations, ComeFromTheSettingsWithinBounds)
{
    const QString base = suitetest::freshDir("iterations");
    const struct {
        const char* settings;
        int iterations;
    } cases[] = {
        {"", kImportIterations},
        {"[import]\npasswordIterations=5000\n", 5000},
        {"[import]\npasswordIterations=abc\n", kImportIterations},
        {"[import]\npasswordIterations=0\n", kImportIterations},
        {"[import]\npasswordIterations=99999999\n", compat::kPasswordIterations},
    };
    for (const auto& c : cases) {
        QFile ini(base + "/accountdesk.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.settings);
        ini.close();
        EXPECT_EQ(importIterations(ini.fileName()), c.iterations) << c.settings;
    }
    // A missing file counts like an empty one.
    EXPECT_EQ(importIterations(base + "/none.ini"), kImportIterations);
}

// Follows one account through both windows: made by the admin with the default password, then
// changed by the user.
TEST_F(Accountdesk, PasswordChangeReplacesTheStoredHash)
{
    // A user made by "添加" (the default password) logs in and changes it.
    baseWithSettings("change", "[users]\ndefaultPassword=123456\n");
    QString user;
    {
        // The window lives in a block of its own, so it is gone before the logged-in user changes
        // below.
        ManageUsersFrm window;
        clickUnit(window, findUnit(window.findChild<QTreeWidget*>("treeW_user"), "分部A"));
        window.findChild<QPushButton*>("bt_addUser")->click();
        user = listedUsers(window).value(0);
    }
    ASSERT_TRUE(user.startsWith("user")) << user.toStdString();
    // Set before the form is made, because its labels show the logged-in user's row.
    e3d::IEngineContext::Instance()->SetUserName(user);
    AccountStore store(conn);
    PersonalInfoFrm form;
    EXPECT_EQ(form.findChild<QLabel*>("lb_username")->text(), user);
    EXPECT_EQ(form.findChild<QLabel*>("lb_name")->text(), "新用户");
    EXPECT_EQ(form.findChild<QLabel*>("lb_company")->text(), "分部A");
    auto* old = form.findChild<QLineEdit*>("le_oldpassword");
    auto* ok = form.findChild<QPushButton*>("bt_ok");
    old->setText("不对");
    // The wrong password ends in a message and opens no dialog; an open one would hold this click
    // until it was closed.
    ok->click();
    EXPECT_EQ(boxes(), QStringList{"提示|密码错误，请重新输入！"});

    // The right one opens the change dialog; it is filled in and confirmed.
    clicker.clear();
    bool opened = false;
    // The click below doesn't return while the change dialog is open. The timer therefore has to
    // be set first; it fires inside the dialog's event loop and works the dialog from there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<RevisePasswordFrm*>(QApplication::activeModalWidget());
        opened = dialog != nullptr;
        if (!dialog)
            return;
        dialog->findChild<QLineEdit*>("le_newpassword")->setText("新Pw-2");
        // The mismatch must leave the dialog open, since the correction is typed into the same
        // one. The two messages are checked in this order below.
        dialog->findChild<QLineEdit*>("le_configpassword")->setText("新Pw-X");
        dialog->findChild<QPushButton*>("bt_ok")->click();
        dialog->findChild<QLineEdit*>("le_configpassword")->setText("新Pw-2");
        dialog->findChild<QPushButton*>("bt_ok")->click();
    });
    old->setText("123456");
    ok->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(boxes(), QStringList({"提示|两次密码输入不一致！", "提示|密码修改成功！"}));
    bool dbOk = false;
    EXPECT_FALSE(store.checkPassword(user, "123456", &dbOk));
    EXPECT_TRUE(store.checkPassword(user, "新Pw-2", &dbOk));
    const QString stored = sql("SELECT password FROM pc_users WHERE username = '" + user + "'").value(0);
    EXPECT_TRUE(pythonVerifies(stored, "新Pw-2")) << stored.toStdString();
    EXPECT_FALSE(pythonVerifies(stored, "123456"));
    QProcess dumper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", db.server().adminPassword());
    dumper.setProcessEnvironment(env);
    // Joins the error output to the dump, so a failed connection shows its reason in the check
    // below.
    dumper.setProcessChannelMode(QProcess::MergedChannels);
    dumper.start("mariadb-dump", {"-h", db.server().host(), "-P", QString::number(db.server().port()), "-u",
                                  db.server().adminUser(), db.name(), "pc_users"});
    ASSERT_TRUE(dumper.waitForFinished(30000));
    const QString dump = QString::fromUtf8(dumper.readAll());
    // The dump must hold rows and hashes before the absence of the plain passwords means anything;
    // an empty dump would pass that check too.
    EXPECT_TRUE(dump.contains("INSERT INTO `pc_users`")) << dump.left(400).toStdString();
    EXPECT_TRUE(dump.contains("pbkdf2_sha256$")) << dump.left(400).toStdString();
    EXPECT_FALSE(dump.contains("新Pw-2") || dump.contains("123456"));
    framekit::setBaseFolder(QString());
}

// In both cases the server and not the user is at fault, so the message has to be the database
// one.
TEST_F(Accountdesk, DatabaseFailuresAreNotWrongPasswords)
{
    // A user without a row: the update changes nothing and says so.
    e3d::IEngineContext::Instance()->SetUserName("ghost");
    RevisePasswordFrm dialog;
    dialog.findChild<QLineEdit*>("le_newpassword")->setText("x");
    dialog.findChild<QLineEdit*>("le_configpassword")->setText("x");
    dialog.findChild<QPushButton*>("bt_ok")->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("Database Error|"));

    // A connection that cannot open: a database error, not "密码错误".
    QSqlDatabase dead = QSqlDatabase::addDatabase("QMYSQL", "dead");
    dead.setHostName("127.0.0.1");
    dead.setPort(int(suitetest::freePort()));
    // Nothing listens on the free port. The timeout of two seconds limits the wait if the refusal
    // doesn't come at once.
    dead.setConnectOptions("MYSQL_OPT_CONNECT_TIMEOUT=2");
    e3d::IEngineContext::Instance()->SetDatabase(dead);
    e3d::IEngineContext::Instance()->SetUserName("admin");
    clicker.clear();
    {
        // The form has its own block, so that it lets go of the connection before that is removed.
        PersonalInfoFrm form;
        form.findChild<QLineEdit*>("le_oldpassword")->setText("任意");
        form.findChild<QPushButton*>("bt_ok")->click();
    }
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("Database Error|")) << boxes()[0].toStdString();
    // The context gets the working connection back first. Qt wants no handle on a connection left
    // when it is removed, which is also why `dead` is cleared next.
    e3d::IEngineContext::Instance()->SetDatabase(conn);
    dead = QSqlDatabase();
    QSqlDatabase::removeDatabase("dead");
}

// The tool owns the window only as long as it is open, so window() must give null afterwards and
// not a dangling pointer.
TEST_F(Accountdesk, ToolsOpenAndDeleteTheirWindows)
{
    CManageUsers manage;
    CPersonalInfomation personal;
    EXPECT_EQ(manage.Key(), "366 p_MANAGEUSERS");
    EXPECT_EQ(personal.Key(), "365 p_PERSONALINFO");
    EXPECT_EQ(manage.CommandType(), "用户管理");
    EXPECT_FALSE(manage.GetIcon().isNull());
    manage.OnBeforeExcute();
    ASSERT_NE(manage.window(), nullptr);
    EXPECT_TRUE(manage.window()->isVisible());
    manage.window()->hide();
    personal.OnBeforeExcute();
    // The first window was closed by hiding it, and it has to be gone by the time the second tool
    // is running.
    EXPECT_EQ(manage.window(), nullptr);
    ASSERT_NE(personal.window(), nullptr);
    personal.Deactive();
    // Deactive takes effect at once: no event loop runs between the call and this check.
    EXPECT_EQ(personal.window(), nullptr);
}
