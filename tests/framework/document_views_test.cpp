// A document and its views: an auto-deleting document goes with its last view, and only with a
// view that was its own.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/docview.h"

namespace {

class CountedDoc : public CDocument {
public:
    explicit CountedDoc(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountedDoc() override { --*m_alive; }
    void DeleteContents() override { ++m_cleared; }
    int* m_alive;
    int m_cleared = 0;
};

class PlainView : public CView {
public:
    void OnDraw(HDC) override {}
};

TEST(DocumentViews, RemovingAViewThatIsNotTheDocumentsLeavesEverythingAsItWas) {
    int alive = 0;
    auto* lonely = new CountedDoc(&alive);  // auto-delete on, no views
    auto* other = new CountedDoc(&alive);
    other->m_bAutoDelete = false;
    PlainView stray, others;
    other->AddView(&others);

    lonely->RemoveView(&stray);  // a view of no document
    ASSERT_EQ(alive, 2) << "the document went with a view that was never its own";
    lonely->RemoveView(&others);  // a view of another document
    ASSERT_EQ(alive, 2);
    EXPECT_EQ(lonely->m_cleared, 0);
    EXPECT_EQ(others.GetDocument(), other);
    EXPECT_EQ(other->Views().size(), 1u);

    other->RemoveView(&others);
    EXPECT_EQ(others.GetDocument(), nullptr);
    delete other;
    delete lonely;
    EXPECT_EQ(alive, 0);
}

TEST(DocumentViews, AnAutoDeletingDocumentGoesWithItsLastView) {
    int alive = 0;
    auto* doc = new CountedDoc(&alive);
    PlainView first, second;
    doc->AddView(&first);
    doc->AddView(&second);
    doc->RemoveView(&first);
    ASSERT_EQ(alive, 1);
    EXPECT_EQ(first.GetDocument(), nullptr);
    EXPECT_EQ(doc->Views(), std::vector<CView*>{&second});
    doc->RemoveView(&second);  // deletes the document
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(second.GetDocument(), nullptr);
}

}  // namespace
