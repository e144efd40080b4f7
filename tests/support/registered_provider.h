// The test providers registered with the library for one scope (a test or
// fixture member); the registration before it comes back at the end of the
// scope.
#ifndef QMK_TESTS_SUPPORT_REGISTERED_PROVIDER_H
#define QMK_TESTS_SUPPORT_REGISTERED_PROVIDER_H

#include "frame/root.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"

namespace qmk::test {

class RegisteredNationalProvider {
public:
    RegisteredNationalProvider() : saved_(frame::Module().national) {
        frame::Module().national = provider_.Csp();
    }
    ~RegisteredNationalProvider() { frame::Module().national = saved_; }
    RegisteredNationalProvider(const RegisteredNationalProvider&) = delete;
    RegisteredNationalProvider& operator=(const RegisteredNationalProvider&) = delete;

    testing::NationalProvider& operator*() { return provider_; }
    testing::NationalProvider* operator->() { return &provider_; }

private:
    testing::NationalProvider provider_;
    IUACSP* saved_;
};

class RegisteredIntlProvider {
public:
    RegisteredIntlProvider() : saved_(frame::Module().intl) {
        frame::Module().intl = provider_.Csp();
    }
    ~RegisteredIntlProvider() { frame::Module().intl = saved_; }
    RegisteredIntlProvider(const RegisteredIntlProvider&) = delete;
    RegisteredIntlProvider& operator=(const RegisteredIntlProvider&) = delete;

    testing::IntlProvider& operator*() { return provider_; }
    testing::IntlProvider* operator->() { return &provider_; }

private:
    testing::IntlProvider provider_;
    IIntlCSP* saved_;
};

}  // namespace qmk::test

#endif
