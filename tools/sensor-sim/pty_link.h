#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

// The pseudo-terminal that stands in for the sensor's serial line, and the link COMn to its
// slave side, where the tool looks for port n.
class PtyLink
{
public:
    static std::variant<std::unique_ptr<PtyLink>, std::string> create(const std::string &dir, int com);
    ~PtyLink();
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;

    int masterFd() const { return m_master; }
    const std::string &linkPath() const { return m_linkPath; }
    const std::string &slavePath() const { return m_slavePath; }
    // The rate the master has set on the line, in baud (any rate, 14400 too); empty when it
    // cannot be read.
    std::optional<int> masterBaud() const;
    // Readable when the slave side was opened since the notices were last taken; -1 where the
    // system gives no such notice.
    int openNoticeFd() const { return m_openWatch; }
    int takeOpenNotices();
    // Set when a stale link of an earlier run was replaced.
    const std::string &replacedNote() const { return m_replacedNote; }

    // Removes the link if it is still the one made here; anything put in its place stays.
    void removeLink();

private:
    PtyLink(int master, std::string slavePath, std::string linkPath);

    int m_master;
    std::string m_slavePath;
    std::string m_linkPath;
    std::string m_replacedNote;
    bool m_linked = false;
    int m_openWatch = -1;
};

// The directory that holds the running program.
std::string programDirectory();
