// A base for hand-written parsers that read a text one character at a time through a state
// number, collect characters into a token and act on each finished token. No Windows here.
#pragma once

#include <string>
#include <string_view>

class CCharTokenizer {
public:
    CCharTokenizer() = default;
    virtual ~CCharTokenizer() = default;
    CCharTokenizer(const CCharTokenizer&) = delete;
    CCharTokenizer& operator=(const CCharTokenizer&) = delete;

    // Feeds every character and the terminating NUL; the result is the valid flag.
    int Parse(std::string_view text);

protected:
    virtual void OnBegin() {}
    virtual void OnEnd() {}
    virtual void OnChar(char) {}
    virtual void OnToken(const std::string&) {}

    void Finish();
    void Fail();
    void SetState(int state) { m_state = state; }
    // Saves |saved|, or the present state for -1, and moves to |state|.
    void PushState(int state, int saved = -1);
    void PopState() { m_state = m_saved; }
    // Appends |c|, or the character being fed for -1.
    void AppendChar(int c = -1);
    void EndToken();

    int State() const { return m_state; }
    char Current() const { return m_current; }

private:
    std::string m_token;
    char m_current = 0;
    int m_saved = 0;
    bool m_done = false;
    int m_valid = 1;
    int m_state = 0;
};
