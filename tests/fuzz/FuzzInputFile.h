// The readers open their input by name; each fuzz input is written to one
// in-memory file that they open through its /proc path, so nothing touches
// the disk and parallel runs cannot meet.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzInputFile {
public:
    explicit FuzzInputFile(const char* name) : m_Fd(memfd_create(name, 0))
    {
        if (m_Fd < 0)
            std::abort();
        m_Path = "/proc/self/fd/" + std::to_string(m_Fd);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;
    ~FuzzInputFile() { close(m_Fd); }

    // The file then holds exactly these bytes.
    void Write(const uint8_t* data, size_t size)
    {
        if (ftruncate(m_Fd, 0) != 0)
            std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t written = pwrite(m_Fd, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0)
                std::abort();
            done += static_cast<size_t>(written);
        }
    }

    const char* Path() const { return m_Path.c_str(); }

private:
    int m_Fd;
    std::string m_Path;
};
