#pragma once
// Test helper: makes file permissions bind the calling thread even when the
// tests run as root, by lowering the two capabilities that let root read and
// write past them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from the thread's
// effective set while the object lives. For an ordinary user it does nothing.
//
//   FilePermissionsBind bind;
//   if (!bind.Active()) QSKIP(...);   // root, and the capabilities stayed
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FilePermissionsBind {
public:
    FilePermissionsBind()
    {
        if (::geteuid() != 0) {
            m_active = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
        m_active = m_lowered;
    }
    ~FilePermissionsBind()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsBind(const FilePermissionsBind &) = delete;
    FilePermissionsBind &operator=(const FilePermissionsBind &) = delete;

    bool Active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
    bool m_active = false;
};
