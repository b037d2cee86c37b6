/*
 * Drives a parser through its virtual hooks: Parse() resets the state, feeds characters to
 * OnChar() until the text ends or Finish() or Fail() stops it, and then calls OnEnd() in either
 * case.
 */
#include "char_tokenizer.h"

int CCharTokenizer::Parse(std::string_view text) {
    m_token.clear();
    m_token.reserve(text.size());
    OnBegin();
    m_state = 0;
    m_done = false;
    m_valid = 1;
    for (std::size_t i = 0; i <= text.size() && !m_done; ++i) {
        m_current = i < text.size() ? text[i] : '\0';
        OnChar(m_current);
        // A NUL inside the text ends it as the terminating one does.
        if (m_current == '\0') break;
    }
    OnEnd();
    m_token.clear();
    return m_valid;
}

void CCharTokenizer::Finish() {
    m_done = true;
    m_state = -1;
    EndToken();
}

void CCharTokenizer::Fail() {
    m_valid = 0;
    m_done = true;
    m_state = -1;
}

void CCharTokenizer::PushState(int state, int saved) {
    // One state is saved, not a stack: a second push before PopState() replaces the first.
    m_saved = saved == -1 ? m_state : saved;
    m_state = state;
}

void CCharTokenizer::AppendChar(int c) {
    m_token += c == -1 ? m_current : static_cast<char>(c);
}

void CCharTokenizer::EndToken() {
    // The token is moved out first, so OnToken() can already collect the next one.
    const std::string token = std::move(m_token);
    m_token.clear();
    OnToken(token);
}
