// Time stamps and the national time and date strings, with the settings taken from a
// platform profile in a temporary directory and the clock in a fixed time zone.
#include "core/timedate.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/services/clock.h"
#include "platform/services/profile.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using kudra::test::TempDir;
using kudra::test::write_file;

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
        tzset();
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

TimeStamp stamp(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<TimeStamp>(timegm(&tm));
}

class TimeDate : public ::testing::Test {
  protected:
    void SetUp() override { platform::set_profile_override(dir.file("KUDRA.INI")); }
    void TearDown() override {
        platform::set_profile_override("");
        platform::set_fixed_time(std::nullopt);
        TDS_SETUP();
    }
    // Writes the platform profile's section "intl" and reads it.
    void intl(const std::string& lines) {
        write_file(dir.file("platform.ini"), "[windows]\ndevice=x\n[intl]\n" + lines);
        ASSERT_EQ(TDS_SETUP(), 1);
    }
    static std::string time_of(TimeStamp t, int n = 63) {
        char buffer[64];
        int stored = TDS_TIMESTR(n, buffer, t);
        EXPECT_EQ(stored, static_cast<int>(std::strlen(buffer)));
        return buffer;
    }
    static std::string date_of(TimeStamp t, int n = 63) {
        char buffer[64];
        int stored = TDS_DATESTR(n, buffer, t);
        EXPECT_EQ(stored, static_cast<int>(std::strlen(buffer)));
        return buffer;
    }
    TempDir dir;
    ScopedEnv tz{"TZ", "UTC"};
    ScopedEnv locale{"LC_ALL", "C"};
};

TEST_F(TimeDate, TwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    const Case cases[] = {
        {0, 30, "12:30 am"}, {11, 59, "11:59 am"}, {12, 0, "12:00 pm"},
        {13, 7, "01:07 pm"}, {21, 5, "09:05 pm"},  {23, 59, "11:59 pm"},
    };
    for (const char* setting : {"iTime=0\n", "iTime=2\n", "iTime=-1\n", "iTime=x\n"}) {
        intl(std::string(setting) + "s1159=am\ns2359=pm\n");
        for (const auto& c : cases)
            EXPECT_EQ(time_of(stamp(1994, 3, 5, c.hour, c.minute)), c.text) << setting << c.text;
    }
}

TEST_F(TimeDate, TwentyFourHourClock) {
    intl("iTime=1\n");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "21:05");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 0, 30)), "00:30");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 12, 0)), "12:00");
}

TEST_F(TimeDate, DateOrders) {
    struct Case {
        const char* setting;
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {"iDate=0\n", 1994, 3, 5, "3/05/94"},
        {"iDate=1\n", 1994, 3, 5, "5/03/94"},
        {"iDate=2\n", 1994, 3, 5, "94/03/05"},
        {"iDate=7\n", 1994, 3, 5, "3/05/94"},
        {"iDate=-1\n", 1994, 3, 5, "3/05/94"},
        {"iDate=2\n", 2005, 3, 3, "5/03/03"},
        {"iDate=2\n", 2005, 3, 5, "5/03/05"},  // year, then month, then day
        {"iDate=2\n", 2000, 12, 31, "0/12/31"},
        {"iDate=1\n", 2000, 12, 31, "31/12/00"},
        {"iDate=0\n", 2038, 1, 19, "1/19/38"},
        {"iDate=0\n", 2106, 2, 6, "2/06/06"},  // near the last day a stamp reaches
        {"iDate=1\nsDate=.\n", 1994, 3, 5, "5.03.94"},
        {"iDate=2\nsDate=-/\n", 1994, 3, 5, "94-03-05"},
    };
    for (const auto& c : cases) {
        intl(c.setting);
        EXPECT_EQ(date_of(stamp(c.year, c.month, c.day, 12, 0)), c.text) << c.setting << c.text;
    }
}

TEST_F(TimeDate, SeparatorsAndSuffixesAreCut) {
    intl("iTime=0\nsTime=.:\ns1159=morning\ns2359=PM\n");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 9, 5)), "09.05 morn");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "09.05 PM");
    intl("iTime=0\ns1159=\ns2359=\n");  // present but empty
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "09:05 ");
}

TEST_F(TimeDate, SettingsKeepWholeCharacters) {
    // U+00B7 (2 bytes) as separator, a two-character suffix of 6 bytes, a five-character one.
    intl(
        "iTime=0\nsTime=\xc2\xb7\xc2\xb7\ns1159=\xe5\x8d\x88\xe5\x89\x8d\n"
        "s2359=\xc3\xa0\xc3\xa0\xc3\xa0\xc3\xa0\xc3\xa0\n");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 9, 5)),
              "09\xc2\xb7"
              "05 \xe5\x8d\x88\xe5\x89\x8d");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)),
              "09\xc2\xb7"
              "05 \xc3\xa0\xc3\xa0\xc3\xa0\xc3\xa0");
    // A cut never splits a character: 3 bytes hold "09" and not half of the separator.
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 9, 5), 3), "09");
}

TEST_F(TimeDate, MaximumLengthCutsTheString) {
    intl("iTime=1\n");
    TimeStamp t = stamp(1994, 3, 5, 21, 5);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(TDS_TIMESTR(4, buffer, t), 4);
    EXPECT_STREQ(buffer, "21:0");
    EXPECT_EQ(buffer[5], '#');  // nothing beyond n + 1 bytes
    EXPECT_EQ(TDS_TIMESTR(5, buffer, t), 5);
    EXPECT_STREQ(buffer, "21:05");
    EXPECT_EQ(TDS_TIMESTR(0, buffer, t), 0);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(TDS_DATESTR(2, buffer, stamp(1994, 3, 5, 0, 0)), 2);
    EXPECT_STREQ(buffer, "3/");
    EXPECT_EQ(buffer[3], '#');
    EXPECT_EQ(TDS_TIMESTR(-1, buffer, t), 0);
    EXPECT_EQ(buffer[0], '3');  // untouched
    EXPECT_EQ(TDS_DATESTR(10, nullptr, t), 0);
}

TEST_F(TimeDate, LocalTimeFollowsTheTimeZone) {
    intl("iTime=1\niDate=1\n");
    TimeStamp t = stamp(1994, 3, 5, 23, 5);
    ScopedEnv east("TZ", "XST-2");  // two hours ahead of UTC
    EXPECT_EQ(time_of(t), "01:05");
    EXPECT_EQ(date_of(t), "6/03/94");
}

TEST_F(TimeDate, WithoutAProfileTheLocaleDecides) {
    ASSERT_EQ(TDS_SETUP(), 1);  // no platform.ini: the C locale's "%m/%d/%y" and "%H:%M:%S"
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "21:05");
    EXPECT_EQ(date_of(stamp(1994, 3, 5, 21, 5)), "3/05/94");
}

TEST_F(TimeDate, DefaultsWhenNeitherProfileNorLocaleDecide) {
    ScopedEnv unknown("LC_ALL", "xx_NOWHERE.NONE");
    ASSERT_EQ(TDS_SETUP(), 1);
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "09:05 pm");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 0, 30)), "12:30 am");
    EXPECT_EQ(date_of(stamp(1994, 3, 5, 21, 5)), "3/05/94");
}

TEST_F(TimeDate, SettingsAreReadOnlyBySetup) {
    intl("iTime=1\n");
    write_file(dir.file("platform.ini"), "[intl]\niTime=0\n");
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "21:05");
    ASSERT_EQ(TDS_SETUP(), 1);
    EXPECT_EQ(time_of(stamp(1994, 3, 5, 21, 5)), "09:05 PM");  // the C locale's suffix
}

TEST_F(TimeDate, TimeStampComesFromTheClock) {
    platform::set_fixed_time(762908700);
    EXPECT_EQ(TDS_TIMESTAMP(), 762908700u);
    platform::set_fixed_time(-5);
    EXPECT_EQ(TDS_TIMESTAMP(), 0u);
    platform::set_fixed_time(std::int64_t{1} << 33);
    EXPECT_EQ(TDS_TIMESTAMP(), 0u);
    platform::set_fixed_time(std::nullopt);
    EXPECT_GT(TDS_TIMESTAMP(), stamp(2020, 1, 1, 0, 0));
}

}  // namespace
}  // namespace kudra
