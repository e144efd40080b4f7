#include "asn1/system_time.h"

#include <ctime>

namespace qmk::asn1 {

namespace {

// The broken-down form of the last second converted on this thread: every
// time value made within one second (a certificate's validity, each entry of
// a list) needs only the clock read.
struct ConvertedSecond {
    time_t second = 0;
    tm fields{};
    bool valid = false;
};
thread_local ConvertedSecond t_converted;

}  // namespace

SYSTEMTIME CurrentSystemTime() noexcept {
    SYSTEMTIME st{};
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return st;
    ConvertedSecond& last = t_converted;
    if (!last.valid || last.second != now.tv_sec) {
        last.valid = false;
        if (gmtime_r(&now.tv_sec, &last.fields) == nullptr) return st;
        last.second = now.tv_sec;
        last.valid = true;
    }
    const tm& fields = last.fields;
    st.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    st.wDay = static_cast<uint16_t>(fields.tm_mday);
    st.wHour = static_cast<uint16_t>(fields.tm_hour);
    st.wMinute = static_cast<uint16_t>(fields.tm_min);
    st.wSecond = static_cast<uint16_t>(fields.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return st;
}

}  // namespace qmk::asn1
