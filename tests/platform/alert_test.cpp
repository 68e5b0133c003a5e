// Alerts: the default button of each box, the installed sink, the recorder, and the
// standard-error sink's one-line form.
#include "platform/services/alert.h"

#include <gtest/gtest.h>

namespace kudra::platform {
namespace {

TEST(Alert, DefaultAnswerFollowsButtonsAndDefaultButton) {
    struct Case {
        unsigned style;
        int answer;
    };
    const Case cases[] = {
        {BOX_OK, ANSWER_OK},
        {BOX_OK | BOX_DEFBUTTON2, ANSWER_OK},  // a box without a second button
        {BOX_OKCANCEL, ANSWER_OK},
        {BOX_OKCANCEL | BOX_DEFBUTTON2, ANSWER_CANCEL},
        {BOX_OKCANCEL | BOX_DEFBUTTON3, ANSWER_OK},
        {BOX_ABORTRETRYIGNORE, ANSWER_ABORT},
        {BOX_ABORTRETRYIGNORE | BOX_DEFBUTTON2, ANSWER_RETRY},
        {BOX_ABORTRETRYIGNORE | BOX_DEFBUTTON3, ANSWER_IGNORE},
        {BOX_YESNOCANCEL | BOX_ICONQUESTION, ANSWER_YES},
        {BOX_YESNOCANCEL | BOX_DEFBUTTON2, ANSWER_NO},
        {BOX_YESNOCANCEL | BOX_DEFBUTTON3 | BOX_ICONEXCLAMATION, ANSWER_CANCEL},
        {BOX_YESNO, ANSWER_YES},
        {BOX_YESNO | BOX_DEFBUTTON2 | BOX_TASKMODAL, ANSWER_NO},
        {BOX_RETRYCANCEL, ANSWER_RETRY},
        {BOX_RETRYCANCEL | BOX_DEFBUTTON2, ANSWER_CANCEL},
        {0x000E, ANSWER_OK},               // no such button set
        {BOX_YESNO | 0x0300, ANSWER_YES},  // no such default button
    };
    for (const auto& c : cases) EXPECT_EQ(default_answer(c.style), c.answer) << std::hex << c.style;
}

TEST(Alert, InstalledSinkAnswersAndIsRestored) {
    AlertRecorder outer;
    EXPECT_EQ(set_alert_sink(&outer), nullptr);  // standard error was in use
    {
        ScopedAlertRecorder scoped;
        scoped.recorder.answers = {ANSWER_NO, ANSWER_CANCEL};
        EXPECT_EQ(show_alert(BOX_YESNOCANCEL, "KUDRA", "Save changes?"), ANSWER_NO);
        EXPECT_EQ(show_alert(BOX_YESNOCANCEL, "KUDRA", "Save changes?"), ANSWER_CANCEL);
        EXPECT_EQ(show_alert(BOX_YESNOCANCEL | BOX_DEFBUTTON2, nullptr, nullptr), ANSWER_NO);
        beep();
        EXPECT_EQ(scoped.recorder.alert_count(), 3);
        EXPECT_EQ(scoped.recorder.beep_count(), 1);
        ASSERT_NE(scoped.recorder.last_alert(), nullptr);  // the beep does not hide it
        EXPECT_EQ(scoped.recorder.last_alert()->caption, "");
        EXPECT_EQ(scoped.recorder.last_alert()->text, "");
        EXPECT_EQ(scoped.recorder.events[0].request.style, BOX_YESNOCANCEL);
        EXPECT_EQ(scoped.recorder.events[0].request.text, "Save changes?");
        EXPECT_TRUE(scoped.recorder.events[3].is_beep);
    }
    show_alert(BOX_OK, "KUDRA", "after");
    EXPECT_EQ(outer.alert_count(), 1);
    EXPECT_EQ(outer.last_alert()->text, "after");
    EXPECT_EQ(set_alert_sink(nullptr), &outer);
    AlertRecorder empty;
    EXPECT_EQ(empty.last_alert(), nullptr);
}

TEST(Alert, StderrLineForm) {
    struct Case {
        const char* caption;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"KUDRA: code 3", "Ran out of memory", "KUDRA: code 3: Ran out of memory"},
        {"Warning", "Unexpected token\nLine 12", "Warning: Unexpected token Line 12"},
        {"KUDRA", "a\r\nb\rc\n\nd", "KUDRA: a b c  d"},
        {"", "Cannot link selection", "Cannot link selection"},
        {"KUDRA", "", "KUDRA: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StderrAlertSink::format({BOX_OK, c.caption, c.text}), c.line) << c.text;
}

TEST(Alert, StderrSinkWritesUnlessQuiet) {
    ASSERT_EQ(set_alert_sink(nullptr), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(show_alert(BOX_OKCANCEL | BOX_DEFBUTTON2, "KUDRA", "Unable to open file 'x'\nnow"),
              ANSWER_CANCEL);
    beep();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KUDRA: Unable to open file 'x' now\n");

    stderr_alert_sink().quiet = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(show_alert(BOX_YESNO, "KUDRA", "quiet"), ANSWER_YES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    stderr_alert_sink().quiet = false;
}

}  // namespace
}  // namespace kudra::platform
