// The request queue and the command handlers' texts, without a viewer: the
// frame pass runs on a thread of its own as in the embedded globe.
#include <scenehub/CommandHandler.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen
{
    std::string command, argument;
    void* object;
    std::thread::id thread;
};
std::vector<Seen> g_seen;

void record(const char* command, const char* argument, void* object)
{
    g_seen.push_back({command, argument, object, std::this_thread::get_id()});
}

class Texts : public CXCommandHandler
{
public:
    explicit Texts(std::vector<std::string>* log, const char* tag) : m_log(log), m_tag(tag) {}
    void OnMessage(std::string text) override { m_log->push_back(m_tag + text); }

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
};

void framePass()
{
    std::thread frame([] { osgFrame(); });
    frame.join();
}

} // namespace

TEST(SceneHubQueue, RequestsPostedBeforeRegistrationWaitAndKeepTheirOrder)
{
    int a = 0, b = 0;
    g_playerManager.OnCallback("addchild", "", &a);
    std::thread other([&] { g_playerManager.OnCallback("remove_point", "00001", &b); });
    other.join();
    framePass(); // no callback yet: nothing is lost
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(g_playerManager.pending(), 2u);

    osgRegisterCallback(&record);
    g_playerManager.OnCallback("createScale", "", nullptr);
    framePass();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].command, "addchild");
    EXPECT_EQ(g_seen[0].object, &a);
    EXPECT_EQ(g_seen[1].command, "remove_point");
    EXPECT_EQ(g_seen[1].argument, "00001");
    EXPECT_EQ(g_seen[1].object, &b);
    EXPECT_EQ(g_seen[2].command, "createScale");
    EXPECT_EQ(g_seen[2].object, nullptr);
    EXPECT_NE(g_seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(g_playerManager.pending(), 0u);
}

TEST(SceneHubQueue, PushedTextsReachEveryHandlerInRegistrationOrder)
{
    std::vector<std::string> log;
    DynamicClass("first", new Texts(&log, "1:"));
    DynamicClass("second", new Texts(&log, "2:"));
    osgPush("showmark");
    osgCmd("second");
    osgPush("hidemark");
    EXPECT_TRUE(log.empty()); // nothing runs before the frame pass
    framePass();
    EXPECT_EQ(log, (std::vector<std::string>{"1:showmark", "2:showmark", "1:hidemark", "2:hidemark"}));
    // a name registered again takes the new handler in the old one's place
    DynamicClass("first", new Texts(&log, "3:"));
    log.clear();
    osgPush("x");
    framePass();
    EXPECT_EQ(log, (std::vector<std::string>{"3:x", "2:x"}));
}

TEST(SceneHubQueue, TheMissValueIsTestedByOneHelper)
{
    EXPECT_TRUE(Scenehub::isMiss(osg::Vec3d(-9999999, -9999999, -9999999)));
    EXPECT_FALSE(Scenehub::isMiss(osg::Vec3d(0, 0, 0)));
    EXPECT_FALSE(Scenehub::isMiss(osg::Vec3d(-9999999, -9999999, 0)));
}
