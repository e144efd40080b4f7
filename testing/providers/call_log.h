// Call recording and fault injection shared by the two test providers.
//
// A test turns recording on, lets the library call the provider, then reads
// which slots were called with which arguments: scalar arguments in order
// (pointers that are null appear as an empty buffer), and copies of the
// input buffers at their documented sizes, in argument order, taken before
// the provider works on them. It can also make the n-th call of a slot
// fail with a chosen result.
#ifndef QMK_TESTING_PROVIDERS_CALL_LOG_H
#define QMK_TESTING_PROVIDERS_CALL_LOG_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qmk::testing {

// Which interface of a provider a slot number belongs to.
enum class ProviderInterface : int { kMain = 0, kSecond = 1 };

struct ProviderCall {
    ProviderInterface iface = ProviderInterface::kMain;
    int slot = 0;
    std::vector<uint64_t> scalars;
    // Input buffers in argument order; a null pointer gives an empty entry.
    std::vector<std::vector<uint8_t>> buffers;
    uint32_t result = 0;    // what the slot returned (BOOL on the second interface)
    bool injected = false;  // the result came from FailCall
};

class CallLog {
public:
    // Recording is off after construction; turning it on does not clear.
    void SetRecording(bool on) { recording_ = on; }
    bool Recording() const { return recording_; }
    const std::vector<ProviderCall>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }
    // Calls of one slot, in order.
    std::vector<const ProviderCall*> CallsOf(
        int slot, ProviderInterface iface = ProviderInterface::kMain) const;
    // The most recent call of a slot, or null.
    const ProviderCall* LastCallOf(int slot,
                                   ProviderInterface iface = ProviderInterface::kMain) const;
    // Slot numbers in call order (one interface).
    std::vector<int> SlotSequence(ProviderInterface iface = ProviderInterface::kMain) const;

    // The nth call (1-based, counted from now, recording or not) of a slot
    // returns `result` without doing anything (use 0 for FALSE on the
    // second interface, where any non-zero result means TRUE).
    void FailCall(int slot, uint32_t nth, uint32_t result,
                  ProviderInterface iface = ProviderInterface::kMain);
    // Every call of a slot from now on returns `result`.
    void FailAlways(int slot, uint32_t result, ProviderInterface iface = ProviderInterface::kMain);
    void ClearFailures();

    // Used by the providers: one call in progress.
    class Call {
    public:
        Call(CallLog& log, ProviderInterface iface, int slot);
        Call& Scalar(uint64_t value);
        Call& Buffer(const void* data, size_t length);
        // True when the call is to fail; Injected() is then its result.
        bool Failing() const { return failing_; }
        uint32_t Injected() const { return injected_; }
        // Stores the call (when recording) and returns its result.
        uint32_t Finish(uint32_t result);
        // Finishes with the injected result when the call is to fail, else
        // with what `work()` returns; `work` runs only for a call that is not
        // to fail.
        template <class Work>
        uint32_t Answer(Work work) {
            return Finish(failing_ ? injected_ : work());
        }

    private:
        CallLog& log_;
        ProviderCall call_;
        bool failing_ = false;
        uint32_t injected_ = 0;
    };

private:
    using Key = std::pair<int, int>;
    struct Failure {
        uint32_t nth = 0;  // 0: every call
        uint32_t result = 0;
    };

    bool recording_ = false;
    std::vector<ProviderCall> calls_;
    std::map<Key, uint32_t> counts_;
    std::map<Key, std::vector<Failure>> failures_;
};

}  // namespace qmk::testing

#endif
