// Alerts and the beep.  The module holds the installed sink (none: the standard-error sink
// of this module); the lower layers call show_alert and beep, and the front end or a test
// decides what they do.  The sinks here are the standard-error one and the recorder.
#include "platform/services/alert.h"

#include <cstdio>

namespace kudra::platform {

namespace {

StderrAlertSink stderr_sink;
AlertSink* installed = nullptr;

AlertSink& current_sink() {
    return installed != nullptr ? *installed : stderr_sink;
}

}  // namespace

AlertSink* set_alert_sink(AlertSink* sink) {
    AlertSink* previous = installed;
    installed = sink;
    return previous;
}

StderrAlertSink& stderr_alert_sink() {
    return stderr_sink;
}

int show_alert(unsigned style, const char* caption, const char* text) {
    AlertRequest request{style, caption != nullptr ? caption : "", text != nullptr ? text : ""};
    return current_sink().show(request);
}

void beep() {
    current_sink().beep();
}

int default_answer(unsigned style) {
    static constexpr int kOk[] = {ANSWER_OK};
    static constexpr int kOkCancel[] = {ANSWER_OK, ANSWER_CANCEL};
    static constexpr int kAbortRetryIgnore[] = {ANSWER_ABORT, ANSWER_RETRY, ANSWER_IGNORE};
    static constexpr int kYesNoCancel[] = {ANSWER_YES, ANSWER_NO, ANSWER_CANCEL};
    static constexpr int kYesNo[] = {ANSWER_YES, ANSWER_NO};
    static constexpr int kRetryCancel[] = {ANSWER_RETRY, ANSWER_CANCEL};
    const int* buttons = kOk;
    int count = 1;
    switch (style & BOX_BUTTONS_MASK) {
        case BOX_OKCANCEL:
            buttons = kOkCancel;
            count = 2;
            break;
        case BOX_ABORTRETRYIGNORE:
            buttons = kAbortRetryIgnore;
            count = 3;
            break;
        case BOX_YESNOCANCEL:
            buttons = kYesNoCancel;
            count = 3;
            break;
        case BOX_YESNO:
            buttons = kYesNo;
            count = 2;
            break;
        case BOX_RETRYCANCEL:
            buttons = kRetryCancel;
            count = 2;
            break;
        default:
            break;
    }
    int index = 0;
    switch (style & BOX_DEFBUTTON_MASK) {
        case BOX_DEFBUTTON2:
            index = 1;
            break;
        case BOX_DEFBUTTON3:
            index = 2;
            break;
        default:
            break;
    }
    return buttons[index < count ? index : 0];
}

std::string StderrAlertSink::format(const AlertRequest& request) {
    std::string line;
    if (!request.caption.empty()) line = request.caption + ": ";
    const std::string& t = request.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') {
            line += ' ';
            if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else if (t[i] == '\n') {
            line += ' ';
        } else {
            line += t[i];
        }
    }
    return line;
}

int StderrAlertSink::show(const AlertRequest& request) {
    if (!quiet) {
        std::string line = format(request) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    return default_answer(request.style);
}

int AlertRecorder::show(const AlertRequest& request) {
    events.push_back({false, request});
    if (!answers.empty()) {
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return default_answer(request.style);
}

void AlertRecorder::beep() {
    events.push_back({true, {}});
}

int AlertRecorder::alert_count() const {
    int n = 0;
    for (const Event& e : events) n += e.is_beep ? 0 : 1;
    return n;
}

int AlertRecorder::beep_count() const {
    int n = 0;
    for (const Event& e : events) n += e.is_beep ? 1 : 0;
    return n;
}

const AlertRequest* AlertRecorder::last_alert() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (!it->is_beep) return &it->request;
    return nullptr;
}

}  // namespace kudra::platform
