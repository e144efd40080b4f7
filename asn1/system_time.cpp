#include "asn1/system_time.h"

#include <ctime>

namespace qmk::asn1 {

namespace {

// The fields of the last second converted on this thread, milliseconds 0:
// every time value made within one second (a certificate's validity, each
// entry of a list) needs only the clock read and a copy.
struct ConvertedSecond {
    time_t second = 0;
    SYSTEMTIME fields{};
    bool valid = false;
};
thread_local ConvertedSecond t_converted;

// FieldsOfSecond for a second other than the last one converted.
[[gnu::noinline]] bool ConvertSecond(time_t now, SYSTEMTIME* out) noexcept {
    ConvertedSecond& last = t_converted;
    last.valid = false;
    tm fields{};
    if (gmtime_r(&now, &fields) == nullptr) return false;
    SYSTEMTIME& st = last.fields;
    st = SYSTEMTIME{};
    st.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    st.wDay = static_cast<uint16_t>(fields.tm_mday);
    st.wHour = static_cast<uint16_t>(fields.tm_hour);
    st.wMinute = static_cast<uint16_t>(fields.tm_min);
    st.wSecond = static_cast<uint16_t>(fields.tm_sec);
    last.second = now;
    last.valid = true;
    *out = st;
    return true;
}

// The UTC fields of the second `now` with milliseconds 0 into `*out`;
// false, with `*out` unchanged, when it cannot be converted.
inline bool FieldsOfSecond(time_t now, SYSTEMTIME* out) noexcept {
    const ConvertedSecond& last = t_converted;
    if (last.valid && last.second == now) {
        *out = last.fields;
        return true;
    }
    return ConvertSecond(now, out);
}

}  // namespace

SYSTEMTIME CurrentSystemTime() noexcept {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return SYSTEMTIME{};
    SYSTEMTIME st{};
    if (FieldsOfSecond(now.tv_sec, &st))
        st.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return st;
}

SYSTEMTIME CurrentSecond() noexcept {
    timespec now{};
    SYSTEMTIME st{};
    if (clock_gettime(CLOCK_REALTIME, &now) == 0) FieldsOfSecond(now.tv_sec, &st);
    return st;
}

}  // namespace qmk::asn1
