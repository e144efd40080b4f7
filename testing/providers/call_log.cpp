/*
 * Records the provider calls a test wants to look at and makes chosen calls fail. A provider
 * builds a Call on entry, which advances the slot's counter and settles whether the call fails;
 * Scalar and Buffer add arguments, and Finish appends the record to the log. Counters and planned
 * failures are keyed by interface and slot, and both work with recording off.
 */
#include "providers/call_log.h"

namespace qmk::testing {

// The pointers reach into calls_, so the next recorded call or Clear can leave them dangling.
std::vector<const ProviderCall*> CallLog::CallsOf(int slot, ProviderInterface iface) const {
    std::vector<const ProviderCall*> out;
    for (const ProviderCall& c : calls_)
        if (c.slot == slot && c.iface == iface) out.push_back(&c);
    return out;
}

const ProviderCall* CallLog::LastCallOf(int slot, ProviderInterface iface) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->slot == slot && it->iface == iface) return &*it;
    return nullptr;
}

std::vector<int> CallLog::SlotSequence(ProviderInterface iface) const {
    std::vector<int> out;
    for (const ProviderCall& c : calls_)
        if (c.iface == iface) out.push_back(c.slot);
    return out;
}

void CallLog::FailCall(int slot, uint32_t nth, uint32_t result, ProviderInterface iface) {
    Key key{static_cast<int>(iface), slot};
    if (nth == 0) nth = 1;
    // The target is absolute: after 5 calls, nth 2 stores 7. A stored 0 would mean every call,
    // hence the 1 above.
    failures_[key].push_back(Failure{counts_[key] + nth, result});
}

void CallLog::FailAlways(int slot, uint32_t result, ProviderInterface iface) {
    failures_[{static_cast<int>(iface), slot}].push_back(Failure{0, result});
}

void CallLog::ClearFailures() {
    failures_.clear();
}

CallLog::Call::Call(CallLog& log, ProviderInterface iface, int slot) : log_(log) {
    call_.iface = iface;
    call_.slot = slot;
    Key key{static_cast<int>(iface), slot};
    uint32_t count = ++log_.counts_[key];
    auto it = log_.failures_.find(key);
    if (it == log_.failures_.end()) return;
    // The first match wins, in the order planned.
    for (const Failure& f : it->second) {
        if (f.nth == 0 || f.nth == count) {
            failing_ = true;
            injected_ = f.result;
            break;
        }
    }
}

CallLog::Call& CallLog::Call::Scalar(uint64_t value) {
    if (log_.recording_) call_.scalars.push_back(value);
    return *this;
}

CallLog::Call& CallLog::Call::Buffer(const void* data, size_t length) {
    if (!log_.recording_) return *this;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr) length = 0;
    call_.buffers.emplace_back(bytes, bytes + length);
    return *this;
}

uint32_t CallLog::Call::Finish(uint32_t result) {
    if (log_.recording_) {
        call_.result = result;
        call_.injected = failing_;
        // The record is moved out, so a Call is finished once.
        log_.calls_.push_back(std::move(call_));
    }
    return result;
}

}  // namespace qmk::testing
