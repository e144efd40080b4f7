#include "asn1/system_time.h"

#include <ctime>

namespace qmk::asn1 {

SYSTEMTIME CurrentSystemTime() noexcept {
    SYSTEMTIME st{};
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return st;
    tm fields{};
    if (gmtime_r(&now.tv_sec, &fields) == nullptr) return st;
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
