// One country entry of a dialing destination, exported by the run time and shared by the drivers.
//
// The class is exported by name with GCC's mangling. It has no virtual operations, so both sides
// agree on its layout; arrays that cross library boundaries are made with new[] and freed with
// delete[] (the element count ahead of the first element is the compiler's own), and every library
// shares one C run-time heap.
#pragma once

#include <stdint.h>

#ifndef LKUTIL_CLASS
#if defined(_WIN32)
#ifdef LKUTIL_BUILD
#define LKUTIL_CLASS __declspec(dllexport)
#else
#define LKUTIL_CLASS __declspec(dllimport)
#endif
#else
#define LKUTIL_CLASS
#endif
#endif

class LKUTIL_CLASS CountryData {
public:
    CountryData();
    explicit CountryData(unsigned long code);
    ~CountryData();
    CountryData(const CountryData&) = delete;
    CountryData& operator=(const CountryData&) = delete;

    // The name becomes the first length characters of name, then " (code)".
    void init(const char* name, unsigned long length, unsigned long code, unsigned long id);
    // The name becomes the code in decimal; the id stays.
    void init(unsigned long code);

    int isValid() const;
    const char* getName() const;
    uint32_t getId() const;
    uint32_t getCode() const;
    // Entries with names are equal when code and id are; entries without names are always equal.
    int operator!=(const CountryData& other) const;

private:
    char* m_name;
    uint32_t m_id;
    uint32_t m_code;
};
