// Alerts and the beep: the message box request of the lower layers, and the sinks that
// answer it (standard error by default, the workbench's message boxes, a recorder in tests).
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace kudra::platform {

// Message box style bits.
inline constexpr unsigned BOX_OK = 0x0000;
inline constexpr unsigned BOX_OKCANCEL = 0x0001;
inline constexpr unsigned BOX_ABORTRETRYIGNORE = 0x0002;
inline constexpr unsigned BOX_YESNOCANCEL = 0x0003;
inline constexpr unsigned BOX_YESNO = 0x0004;
inline constexpr unsigned BOX_RETRYCANCEL = 0x0005;
inline constexpr unsigned BOX_BUTTONS_MASK = 0x000F;
inline constexpr unsigned BOX_ICONSTOP = 0x0010;
inline constexpr unsigned BOX_ICONQUESTION = 0x0020;
inline constexpr unsigned BOX_ICONEXCLAMATION = 0x0030;
inline constexpr unsigned BOX_ICONINFORMATION = 0x0040;
inline constexpr unsigned BOX_ICON_MASK = 0x00F0;
inline constexpr unsigned BOX_DEFBUTTON2 = 0x0100;
inline constexpr unsigned BOX_DEFBUTTON3 = 0x0200;
inline constexpr unsigned BOX_DEFBUTTON_MASK = 0x0F00;
inline constexpr unsigned BOX_TASKMODAL = 0x2000;

// Answers.
inline constexpr int ANSWER_OK = 1;
inline constexpr int ANSWER_CANCEL = 2;
inline constexpr int ANSWER_ABORT = 3;
inline constexpr int ANSWER_RETRY = 4;
inline constexpr int ANSWER_IGNORE = 5;
inline constexpr int ANSWER_YES = 6;
inline constexpr int ANSWER_NO = 7;

struct AlertRequest {
    unsigned style = 0;
    std::string caption;
    std::string text;
};

class AlertSink {
  public:
    virtual ~AlertSink() = default;
    // Shows the request and returns the answer chosen.
    virtual int show(const AlertRequest& request) = 0;
    virtual void beep() = 0;
};

// Installs a sink (nullptr: back to standard error); returns the previous one (nullptr
// when standard error was in use).  The sink must outlive its installation.
AlertSink* set_alert_sink(AlertSink* sink);
// Asks the installed sink (nullptr caption or text is "") and returns its answer.
int show_alert(unsigned style, const char* caption, const char* text);
void beep();
// The answer of the box's default button (first button unless BOX_DEFBUTTON2/3).  A
// default button the box does not have, and an unknown button set, count as its first
// button (OK for an unknown set).
int default_answer(unsigned style);

// Standard error: "caption: text" on one line (each line break in text, LF, CR or CR LF,
// becomes one blank; just the text when the caption is empty), answers with the default
// button.  quiet suppresses the output.
class StderrAlertSink final : public AlertSink {
  public:
    int show(const AlertRequest& request) override;
    void beep() override {}
    // The line show writes, without its LF.
    static std::string format(const AlertRequest& request);
    bool quiet = false;
};
// The sink in use while no other is installed (kudra-cli's --quiet sets its quiet flag).
StderrAlertSink& stderr_alert_sink();

// Records every request and beep; answers from a queue of scripted answers, else with the
// default button.
class AlertRecorder final : public AlertSink {
  public:
    struct Event {
        bool is_beep = false;
        AlertRequest request;  // empty for a beep
    };
    int show(const AlertRequest& request) override;
    void beep() override;

    std::vector<Event> events;
    std::deque<int> answers;
    int alert_count() const;
    int beep_count() const;
    const AlertRequest* last_alert() const;  // nullptr when none
    void clear() { events.clear(); }
};

// Installs a recorder for one scope and restores the previous sink after.
class ScopedAlertRecorder {
  public:
    ScopedAlertRecorder() : previous_(set_alert_sink(&recorder)) {}
    ~ScopedAlertRecorder() { set_alert_sink(previous_); }
    ScopedAlertRecorder(const ScopedAlertRecorder&) = delete;
    ScopedAlertRecorder& operator=(const ScopedAlertRecorder&) = delete;
    AlertRecorder recorder;

  private:
    AlertSink* previous_;
};

}  // namespace kudra::platform
