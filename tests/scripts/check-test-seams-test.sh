#!/usr/bin/env bash
# The seam check finds a name that a product header declares and only tests use, whatever form
# the name takes, and only such names: in small trees, one per case, each with a build of its own
# (the compile_commands.json the check reads the product's code through).
#
#     check-test-seams-test.sh SOURCE_FOLDER [PYTHON [MOC QT_CORE_INCLUDES]]
#
# QT_CORE_INCLUDES: the framework's core include folders, separated by ":"; without MOC the cases
# of classes moc reads are left out (and said so).
set -uo pipefail
source_folder=$1
python=${2:-python3}
moc=${3:-}
qt_flags=""
IFS=: read -ra qt_includes <<<"${4:-}"
for folder in "${qt_includes[@]}"; do qt_flags+=" -isystem $folder"; done
qt_flags+=" -fPIC"
check="$source_folder/scripts/check-test-seams"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of its own: a product header and source, a test, and what the case adds.
tree() { # NAME
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1/lib" "$work/$1/app" "$work/$1/tests" "$work/$1/scripts"
    cat >"$work/$1/lib/Widget.h" <<'EOF'
#pragma once
class Widget
{
public:
    void draw();
    static Widget& shared();
};
EOF
    cat >"$work/$1/lib/Widget.cpp" <<'EOF'
#include "lib/Widget.h"
void Widget::draw() {}
Widget& Widget::shared()
{
    static Widget widget;
    return widget;
}
EOF
    cat >"$work/$1/app/main.cpp" <<'EOF'
#include "lib/Widget.h"
int main()
{
    Widget::shared().draw();
}
EOF
    cat >"$work/$1/tests/WidgetTest.cpp" <<'EOF'
#include "lib/Widget.h"
void test() { Widget::shared().draw(); }
EOF
}

# The tree's build (in BUILD, else the tree's build/): every source, compiled as the project's
# sources are, and moc's output for each header that declares a Q_OBJECT class.
compile_commands() { # NAME [BUILD]
    local build=${2:-$work/$1/build}
    mkdir -p "$build"
    for header in $(grep -rl Q_OBJECT "$work/$1/lib" 2>/dev/null); do
        "$moc" "$header" -o "$build/moc_$(basename "$header" .h).cpp"
    done
    "$python" - "$work/$1" "$build" "$qt_flags" <<'PYTHON'
import json, os, sys
root, build, flags = sys.argv[1:4]
entries = []
for folder in (root, build):
    for directory, subfolders, names in os.walk(folder):
        subfolders[:] = [s for s in subfolders if folder == build or s != "build"]
        for name in sorted(names):
            if name.endswith(".cpp"):
                source = os.path.join(directory, name)
                entries.append({"directory": build, "file": source,
                                "command": f"c++ -std=c++20 {flags} -I {root} -c {source} -o {name}.o"})
with open(os.path.join(build, "compile_commands.json"), "w") as out:
    json.dump(entries, out)
PYTHON
}

# Runs the check on a copy of the tree as it stands (the cases run side by side); EXPECTED is pass,
# fail (a finding) or error (the check could not read the tree), and the output must name FINDING.
runs=0
expect() { # NAME EXPECTED [FINDING]
    run_check "$1" "$2" "${3:-}" ""
}
# ... with the build folder outside the tree.
expect_built_outside() { # NAME EXPECTED [FINDING]
    run_check "$1" "$2" "${3:-}" outside
}
# ... with a build folder configured but not built: what the build generates is missing.
expect_unbuilt() { # NAME EXPECTED [FINDING]
    run_check "$1" "$2" "${3:-}" unbuilt
}
run_check() { # NAME EXPECTED FINDING OUTSIDE
    if [ -z "$moc" ] && grep -rq Q_OBJECT "$work/$1/lib"; then
        echo "(left out without moc: $1)"
        return
    fi
    runs=$((runs + 1))
    local copy="$work/run-$runs" build="$work/run-$runs/build"
    cp -r "$work/$1" "$copy"
    if [ "$4" = outside ]; then build="$work/run-$runs-build"; fi
    compile_commands "run-$runs" "$build"
    if [ "$4" = unbuilt ]; then rm -f "$build"/moc_*.cpp; fi
    (
        output=$("$python" "$check" "$copy" "$build" 2>&1)
        case $? in
        0) got=pass ;;
        1) got=fail ;;
        *) got=error ;;
        esac
        if [ "$got" != "$2" ]; then
            echo "FAIL $1: expected $2, got $got"
            echo "$output" | head -5
        elif [ -n "${3:-}" ] && ! grep -qF -- "$3" <<<"$output"; then
            echo "FAIL $1: the output does not name \"$3\""
            echo "$output" | head -5
        fi
    ) >"$copy.result" 2>&1 &
    # A few at a time: the machine may be small or busy.
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
}

# In a header of the product, for tests only.
add_to_widget() { # NAME DECLARATION
    sed -i "s|^    static Widget& shared();|    static Widget\& shared();\n    $2|" "$work/$1/lib/Widget.h"
}

tree clean
expect clean pass

tree static-reset
add_to_widget static-reset 'static void resetShared();'
echo 'void Widget::resetShared() {}' >>"$work/static-reset/lib/Widget.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/static-reset/tests/WidgetTest.cpp"
expect static-reset fail "lib/Widget.h:7: Widget::resetShared"

tree moved-to-test-header
printf '#pragma once\nnamespace WidgetForTesting {\nvoid resetShared();\n}\n' >"$work/moved-to-test-header/lib/WidgetForTesting.h"
printf '#include "lib/WidgetForTesting.h"\nvoid WidgetForTesting::resetShared() {}\n' >>"$work/moved-to-test-header/lib/Widget.cpp"
printf '#include "lib/WidgetForTesting.h"\nvoid reset() { WidgetForTesting::resetShared(); }\n' \
    >>"$work/moved-to-test-header/tests/WidgetTest.cpp"
expect moved-to-test-header pass

tree test-header-in-the-program
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-the-program/lib/"
printf '#include "lib/WidgetForTesting.h"\n' >>"$work/test-header-in-the-program/app/main.cpp"
expect test-header-in-the-program fail "app/main.cpp:6: includes the test header lib/WidgetForTesting.h"

tree test-header-in-angle-brackets
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-angle-brackets/lib/"
printf '#include <lib/WidgetForTesting.h>\n' >>"$work/test-header-in-angle-brackets/app/main.cpp"
expect test-header-in-angle-brackets fail "app/main.cpp:6: includes the test header lib/WidgetForTesting.h"

# Only the source that implements what a test header declares includes it: not another source
# beside it, however it names the header.
tree test-header-in-a-sibling-source
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-in-a-sibling-source/lib/"
printf '#include "lib/WidgetForTesting.h"\nvoid other() {}\n' >"$work/test-header-in-a-sibling-source/lib/Other.cpp"
expect test-header-in-a-sibling-source fail "lib/Other.cpp:1: includes the test header lib/WidgetForTesting.h"

tree test-header-by-its-own-sources
cp "$work/moved-to-test-header/lib/WidgetForTesting.h" "$work/test-header-by-its-own-sources/lib/"
printf '#include "WidgetForTesting.h"\nvoid WidgetForTesting::resetShared() {}\n' \
    >"$work/test-header-by-its-own-sources/lib/WidgetForTesting.cpp"
printf '#include "lib/WidgetForTesting.h"\n' >"$work/test-header-by-its-own-sources/lib/Widget+Drawing.cpp"
echo '#include "lib/WidgetForTesting.h"' >>"$work/test-header-by-its-own-sources/tests/WidgetTest.cpp"
echo 'void reset() { WidgetForTesting::resetShared(); }' >>"$work/test-header-by-its-own-sources/tests/WidgetTest.cpp"
expect test-header-by-its-own-sources pass

# A digit separator starts no character literal that would hide the rest of its line.
tree digit-separator
sed -i "s|Widget::shared().draw();|int n = 1'000; Widget::shared().draw(); char c = 'x';|" \
    "$work/digit-separator/app/main.cpp"
expect digit-separator pass

tree member-hook
add_to_widget member-hook 'void setDrawnHook(void (*hook)()) { m_hook = hook; }'
sed -i 's|^};|    void (*m_hook)() = nullptr;\n};|' "$work/member-hook/lib/Widget.h"
echo 'void hook() { Widget::shared().setDrawnHook(nullptr); }' >>"$work/member-hook/tests/WidgetTest.cpp"
expect member-hook fail "Widget::setDrawnHook"

tree free-function-in-a-namespace
printf '#pragma once\nnamespace dw {\nvoid setOpener(int);\n}\n' >"$work/free-function-in-a-namespace/lib/Opener.h"
printf '#include "lib/Opener.h"\nvoid open() { dw::setOpener(1); }\n' >>"$work/free-function-in-a-namespace/tests/WidgetTest.cpp"
expect free-function-in-a-namespace fail "lib/Opener.h:3: dw::setOpener"

tree scoped-class
printf '#pragma once\nclass ScopedStandIn\n{\npublic:\n    ScopedStandIn();\n    ~ScopedStandIn();\n    ScopedStandIn(const ScopedStandIn&) = delete;\n};\n' \
    >"$work/scoped-class/lib/StandIn.h"
printf '#include "lib/StandIn.h"\nScopedStandIn::ScopedStandIn() {}\nScopedStandIn::~ScopedStandIn() {}\n' \
    >"$work/scoped-class/lib/StandIn.cpp"
printf '#include "lib/StandIn.h"\nvoid standIn() { ScopedStandIn standIn; }\n' >>"$work/scoped-class/tests/WidgetTest.cpp"
expect scoped-class fail "lib/StandIn.h:2: ScopedStandIn"

tree said-only-in-a-comment
add_to_widget said-only-in-a-comment 'static void resetShared();'
printf '// Widget::resetShared() is for tests.\n/* resetShared() */\n' >>"$work/said-only-in-a-comment/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/said-only-in-a-comment/tests/WidgetTest.cpp"
expect said-only-in-a-comment fail "Widget::resetShared"

tree another-class-of-the-same-name
add_to_widget another-class-of-the-same-name 'static void resetShared();'
printf '#pragma once\nclass Cache\n{\npublic:\n    static void resetShared();\n};\n' >"$work/another-class-of-the-same-name/lib/Cache.h"
printf '#include "lib/Cache.h"\nvoid flush() { Cache::resetShared(); }\n' >>"$work/another-class-of-the-same-name/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/another-class-of-the-same-name/tests/WidgetTest.cpp"
expect another-class-of-the-same-name fail "lib/Widget.h:7: Widget::resetShared"

tree said-only-in-a-string
add_to_widget said-only-in-a-string 'void takeCommand();'
printf '#include <cstring>\nbool isBridged(const char* s) { return !std::strcmp(s, "takeCommand // Widget::takeCommand"); }\n' \
    >>"$work/said-only-in-a-string/app/main.cpp"
printf 'const char* kRaw = R"(takeCommand)";\nchar c = '"'"'"'"'"';\n' >>"$work/said-only-in-a-string/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/said-only-in-a-string/tests/WidgetTest.cpp"
expect said-only-in-a-string fail "Widget::takeCommand"

# A member whose name another class declares too: the product's call is the other class's, as the
# compiler resolves it, wherever the file stands: one that cannot reach the first, one that stands
# bare in the other class's own members, one that sees both classes.
same_name_tree() { # NAME
    tree "$1"
    add_to_widget "$1" 'void reset();'
    printf '#pragma once\nclass Cache\n{\npublic:\n    void reset();\n    void clear();\n};\n' >"$work/$1/lib/Cache.h"
    printf '#include "lib/Cache.h"\nvoid Cache::reset() {}\n' >"$work/$1/lib/Cache.cpp"
    echo 'void reset() { Widget::shared().reset(); }' >>"$work/$1/tests/WidgetTest.cpp"
}
same_name_tree same-name-in-a-file-that-cannot-see-it
printf '#include "lib/Cache.h"\nvoid flush(Cache& cache) { cache.reset(); }\n' >"$work/same-name-in-a-file-that-cannot-see-it/app/flush.cpp"
expect same-name-in-a-file-that-cannot-see-it fail "lib/Widget.h:7: Widget::reset"
same_name_tree same-name-bare-in-the-other-class
printf 'void Cache::clear()\n{\n    reset();\n}\n' >>"$work/same-name-bare-in-the-other-class/lib/Cache.cpp"
printf '#include "lib/Cache.h"\n' >>"$work/same-name-bare-in-the-other-class/lib/Widget.h"
expect same-name-bare-in-the-other-class fail "lib/Widget.h:7: Widget::reset"
same_name_tree same-name-where-both-are-seen
printf '#include "lib/Cache.h"\nvoid flush(Cache& cache) { cache.reset(); }\n' >>"$work/same-name-where-both-are-seen/app/main.cpp"
expect same-name-where-both-are-seen fail "lib/Widget.h:7: Widget::reset"
cp -r "$work/same-name-where-both-are-seen" "$work/same-name-both-used"
echo 'void start() { Widget::shared().reset(); }' >>"$work/same-name-both-used/app/main.cpp"
expect same-name-both-used pass

# A test's call of another class's member of the same name is no use of this one (which no one
# uses).
same_name_tree same-name-only-another-class-tests-call
sed -i 's|Widget::shared().reset();|Cache().reset();|' "$work/same-name-only-another-class-tests-call/tests/WidgetTest.cpp"
sed -i '1i #include "lib/Cache.h"' "$work/same-name-only-another-class-tests-call/tests/WidgetTest.cpp"
printf '#include "lib/Cache.h"\nvoid flush(Cache& cache) { cache.reset(); }\n' \
    >>"$work/same-name-only-another-class-tests-call/app/main.cpp"
expect same-name-only-another-class-tests-call pass

# Members planted beside a product class in the same header, whose names the product calls on
# another class of that header: the product's calls are not theirs.
tree same-name-in-the-same-header
printf 'class Account\n{\npublic:\n    void clear();\n    int count() const;\n};\n' >>"$work/same-name-in-the-same-header/lib/Widget.h"
add_to_widget same-name-in-the-same-header 'void clear();'
add_to_widget same-name-in-the-same-header 'int count() const;'
printf 'void flush(Account& account) { account.clear(); (void)account.count(); }\n' \
    >>"$work/same-name-in-the-same-header/app/main.cpp"
echo 'int planted() { Widget::shared().clear(); return Widget::shared().count(); }' \
    >>"$work/same-name-in-the-same-header/tests/WidgetTest.cpp"
expect same-name-in-the-same-header fail "Widget::clear is declared"
expect same-name-in-the-same-header fail "Widget::count is declared"

# One overload of a name the product calls, used by tests only, is found and named by its
# parameters; the list names it so.
tree overload
add_to_widget overload 'void draw(int times);'
echo 'void twice() { Widget::shared().draw(2); }' >>"$work/overload/tests/WidgetTest.cpp"
expect overload fail "lib/Widget.h:7: Widget::draw(int) is declared for the product"
printf '# the reason it stays\nlib/Widget.h Widget::draw(int)\n' >"$work/overload/scripts/names-only-tests-use.txt"
expect overload pass

# Code the preprocessor leaves out is no use.
tree only-in-code-left-out
add_to_widget only-in-code-left-out 'static void resetShared();'
sed -i 's|^    Widget::shared().draw();|    Widget::shared().draw();\n#if 0\n    Widget::resetShared();\n#endif|' \
    "$work/only-in-code-left-out/app/main.cpp"
echo 'void reset() { Widget::resetShared(); }' >>"$work/only-in-code-left-out/tests/WidgetTest.cpp"
expect only-in-code-left-out fail "lib/Widget.h:7: Widget::resetShared"

# A header only tests include: its declarations are found though no product source reads it.
tree header-only-tests-include
printf '#pragma once\nnamespace dw {\nvoid setClock(int);\n}\n' >"$work/header-only-tests-include/lib/Clock.h"
printf '#include "lib/Clock.h"\nvoid clock() { dw::setClock(1); }\n' >>"$work/header-only-tests-include/tests/WidgetTest.cpp"
expect header-only-tests-include fail "lib/Clock.h:3: dw::setClock"

# A name only a template's instantiation resolves counts for the classes the program instantiates
# it with (given, or deduced at the call); a template no code instantiates calls nothing.
tree called-by-a-template
add_to_widget called-by-a-template 'void takeCommand();'
printf 'template <typename T> void run(T& t) { t.takeCommand(); }\nvoid start() { run(Widget::shared()); }\n' \
    >>"$work/called-by-a-template/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/called-by-a-template/tests/WidgetTest.cpp"
expect called-by-a-template pass
tree called-by-a-template-never-instantiated
add_to_widget called-by-a-template-never-instantiated 'void takeCommand();'
printf 'template <typename T> void run(T& t) { t.takeCommand(); }\n' \
    >>"$work/called-by-a-template-never-instantiated/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' \
    >>"$work/called-by-a-template-never-instantiated/tests/WidgetTest.cpp"
expect called-by-a-template-never-instantiated fail "lib/Widget.h:7: Widget::takeCommand"
# The names the containers call inside their instantiations count for the classes they hold.
tree size-only-tests-call
add_to_widget size-only-tests-call 'int size() const;'
echo 'int size() { return Widget::shared().size(); }' >>"$work/size-only-tests-call/tests/WidgetTest.cpp"
expect size-only-tests-call fail "lib/Widget.h:7: Widget::size"

# A call from a template whose overloads its argument chooses (by argument-dependent lookup): the
# overload of the class the program instantiates it with is used, the other is not.
tree overload-chosen-in-a-template
cat >"$work/overload-chosen-in-a-template/lib/Describe.h" <<'EOF2'
#pragma once
struct Box {};
struct Bag {};
const char* describe(const Box&);
const char* describe(const Bag&);
template <typename T> const char* label(const T& t) { return describe(t); }
EOF2
printf '#include "lib/Describe.h"\nconst char* shown() { return label(Box()); }\n' \
    >>"$work/overload-chosen-in-a-template/app/main.cpp"
printf '#include "lib/Describe.h"\nconst char* b() { return describe(Bag()); }\nconst char* x() { return describe(Box()); }\n' \
    >>"$work/overload-chosen-in-a-template/tests/WidgetTest.cpp"
expect overload-chosen-in-a-template fail "lib/Describe.h:5: describe(const Bag &)"
printf '# the reason it stays\nlib/Describe.h describe(const Bag &)\n' \
    >"$work/overload-chosen-in-a-template/scripts/names-only-tests-use.txt"
expect overload-chosen-in-a-template pass

# Constructors: one only tests call is found; one the program calls, makes through a template
# (make_unique) or inherits into a class it makes is used; copies and moves are not checked.
constructor_tree() { # NAME
    tree "$1"
    add_to_widget "$1" 'Widget();'
    add_to_widget "$1" 'explicit Widget(int clock);'
    add_to_widget "$1" 'Widget(const Widget\&) = default;'
    echo 'Widget::Widget() {} Widget::Widget(int) {}' >>"$work/$1/lib/Widget.cpp"
    echo 'void clocked() { Widget w(42); Widget copy(w); }' >>"$work/$1/tests/WidgetTest.cpp"
}
constructor_tree constructor-only-tests-call
expect constructor-only-tests-call fail "lib/Widget.h:8: Widget::Widget(int) is declared for the product"
constructor_tree constructor-the-program-calls
printf 'Widget make() { return Widget(7); }\n' >>"$work/constructor-the-program-calls/app/main.cpp"
expect constructor-the-program-calls pass
constructor_tree constructor-made-by-a-template
printf '#include <memory>\nauto make() { return std::make_unique<Widget>(7); }\n' \
    >>"$work/constructor-made-by-a-template/app/main.cpp"
expect constructor-made-by-a-template pass
constructor_tree constructor-inherited
printf 'class Gadget : public Widget\n{\npublic:\n    using Widget::Widget;\n};\nGadget make() { return Gadget(7); }\n' \
    >>"$work/constructor-inherited/app/main.cpp"
expect constructor-inherited pass
# A construction a template of the class's own leaves to its arguments.
tree constructor-left-to-a-template
cat >"$work/constructor-left-to-a-template/lib/Handle.h" <<'EOF2'
#pragma once
class Handle
{
public:
    template <typename T> static Handle of(T* object) { return Handle(object, sizeof(T)); }
    Handle(const void* object, unsigned long size) : m_object(object), m_size(size) {}

private:
    const void* m_object;
    unsigned long m_size;
};
EOF2
printf '#include "lib/Handle.h"\nHandle handle(int* n) { return Handle::of(n); }\n' >>"$work/constructor-left-to-a-template/app/main.cpp"
printf '#include "lib/Handle.h"\nvoid make() { int n = 0; Handle h(&n, 4); (void)h; }\n' \
    >>"$work/constructor-left-to-a-template/tests/WidgetTest.cpp"
expect constructor-left-to-a-template pass

# A macro its own guard names, or code left out names, is used by neither.
tree macro-in-its-own-guard
sed -i 's|^#pragma once|#pragma once\n#ifndef WIDGET_TEST_HOOK\n#define WIDGET_TEST_HOOK() Widget::shared().draw()\n#endif|' \
    "$work/macro-in-its-own-guard/lib/Widget.h"
echo 'void hook() { WIDGET_TEST_HOOK(); }' >>"$work/macro-in-its-own-guard/tests/WidgetTest.cpp"
expect macro-in-its-own-guard fail "lib/Widget.h:3: WIDGET_TEST_HOOK"
tree macro-in-its-own-guard-with-a-comment
sed -i 's|^#pragma once|#pragma once\n#ifndef WIDGET_TEST_HOOK\n// a hook the tests set\n\n#define WIDGET_TEST_HOOK() Widget::shared().draw()\n#endif|' \
    "$work/macro-in-its-own-guard-with-a-comment/lib/Widget.h"
echo 'void hook() { WIDGET_TEST_HOOK(); }' >>"$work/macro-in-its-own-guard-with-a-comment/tests/WidgetTest.cpp"
expect macro-in-its-own-guard-with-a-comment fail "lib/Widget.h:5: WIDGET_TEST_HOOK"
tree macro-only-in-code-left-out
sed -i 's|^#pragma once|#pragma once\n#define WIDGET_TEST_HOOK() Widget::shared().draw()|' "$work/macro-only-in-code-left-out/lib/Widget.h"
sed -i 's|^    Widget::shared().draw();|    Widget::shared().draw();\n#if 0\n    WIDGET_TEST_HOOK();\n#endif|' \
    "$work/macro-only-in-code-left-out/app/main.cpp"
echo 'void hook() { WIDGET_TEST_HOOK(); }' >>"$work/macro-only-in-code-left-out/tests/WidgetTest.cpp"
expect macro-only-in-code-left-out fail "lib/Widget.h:2: WIDGET_TEST_HOOK"
cp -r "$work/macro-only-in-code-left-out" "$work/macro-only-where-not-defined"
sed -i 's|^#if 0|#ifdef NEVER_DEFINED|' "$work/macro-only-where-not-defined/app/main.cpp"
expect macro-only-where-not-defined fail "lib/Widget.h:2: WIDGET_TEST_HOOK"
cp -r "$work/macro-only-in-code-left-out" "$work/macro-in-the-kept-branch"
sed -i 's|^#if 0|#if 0\n#else\n    WIDGET_TEST_HOOK();|' "$work/macro-in-the-kept-branch/app/main.cpp"
expect macro-in-the-kept-branch pass

tree data-member
sed -i 's|^};|    int drawsForTests = 0;\n};|' "$work/data-member/lib/Widget.h"
echo 'int draws() { return Widget::shared().drawsForTests; }' >>"$work/data-member/tests/WidgetTest.cpp"
expect data-member fail "lib/Widget.h:7: Widget::drawsForTests"

tree macro
sed -i 's|^#pragma once|#pragma once\n#define WIDGET_TEST_HOOK() Widget::shared().draw()|' "$work/macro/lib/Widget.h"
echo 'void hook() { WIDGET_TEST_HOOK(); }' >>"$work/macro/tests/WidgetTest.cpp"
expect macro fail "lib/Widget.h:2: WIDGET_TEST_HOOK"

tree type-alias
add_to_widget type-alias 'using TestClock = int;'
echo 'Widget::TestClock now() { return 0; }' >>"$work/type-alias/tests/WidgetTest.cpp"
expect type-alias fail "lib/Widget.h:7: Widget::TestClock"

# An operator is written as its symbol: the product's "==" on any object of a file that names the
# class is taken for a use.
tree operator
add_to_widget operator 'bool operator==(const Widget\&) const;'
echo 'bool same() { return Widget::shared() == Widget::shared(); }' >>"$work/operator/tests/WidgetTest.cpp"
expect operator fail "lib/Widget.h:7: Widget::operator=="
cp -r "$work/operator" "$work/operator-the-program-compares"
printf 'bool changed(const Widget& a) { return !(a != Widget::shared()); }\n' >>"$work/operator-the-program-compares/app/main.cpp"
expect operator-the-program-compares pass
# Only the operator's own call counts: not the same symbol on numbers, nor an include's brackets.
tree operator-symbol-on-other-types
add_to_widget operator-symbol-on-other-types 'bool operator<(const Widget\&) const;'
add_to_widget operator-symbol-on-other-types 'Widget operator+(const Widget\&) const;'
sed -i '1i #include <vector>' "$work/operator-symbol-on-other-types/app/main.cpp"
sed -i 's|Widget::shared().draw();|Widget::shared().draw(); int n = 1 + 2; (void)(n < 4);|' \
    "$work/operator-symbol-on-other-types/app/main.cpp"
echo 'bool less() { (void)(Widget::shared() + Widget::shared()); return Widget::shared() < Widget::shared(); }' \
    >>"$work/operator-symbol-on-other-types/tests/WidgetTest.cpp"
expect operator-symbol-on-other-types fail "lib/Widget.h:8: Widget::operator<"
expect operator-symbol-on-other-types fail "lib/Widget.h:7: Widget::operator+"
# Free operators the program reaches only through the library's algorithms and containers (a
# sort, a search, a map's keys), in a namespace or not.
operators_tree() { # NAME NAMESPACE
    tree "$1"
    printf '#pragma once\nnamespace %s {\nstruct Price { int cents = 0; };\nbool operator==(const Price& a, const Price& b);\nbool operator<(const Price& a, const Price& b);\n}\n' \
        "$2" >"$work/$1/lib/Price.h"
    printf '#include "lib/Price.h"\nusing namespace %s;\nbool %s::operator==(const Price& a, const Price& b) { return a.cents == b.cents; }\nbool %s::operator<(const Price& a, const Price& b) { return a.cents < b.cents; }\n' \
        "$2" "$2" "$2" >"$work/$1/lib/Price.cpp"
    printf '#include "lib/Price.h"\nbool compare(%s::Price a, %s::Price b) { return a == b || a < b; }\n' "$2" "$2" \
        >>"$work/$1/tests/WidgetTest.cpp"
}
operators_tree operators-reached-by-algorithms shop
cat >>"$work/operators-reached-by-algorithms/app/main.cpp" <<'EOF2'
#include "lib/Price.h"
#include <algorithm>
#include <map>
#include <vector>
bool known(const std::vector<shop::Price>& prices, const shop::Price& p)
{
    return std::find(prices.begin(), prices.end(), p) != prices.end();
}
void order(std::vector<shop::Price>& prices) { std::sort(prices.begin(), prices.end()); }
int lookup(const std::map<shop::Price, int>& counts, const shop::Price& p) { return int(counts.count(p)); }
EOF2
expect operators-reached-by-algorithms pass
operators_tree operators-no-program-code-reaches shop
expect operators-no-program-code-reaches fail "lib/Price.h:4: shop::operator=="

# An override the program calls through its base, an instance of a template of the product.
tree override-of-a-template-base
cat >"$work/override-of-a-template-base/lib/Handler.h" <<'EOF2'
#pragma once
template <typename T> class Handler
{
public:
    virtual ~Handler() = default;
    virtual void handle(const T&) = 0;
};
struct Event {};
class Printer : public Handler<Event>
{
public:
    void handle(const Event&) override;
};
EOF2
printf '#include "lib/Handler.h"\nvoid Printer::handle(const Event&) {}\n' >"$work/override-of-a-template-base/lib/Handler.cpp"
printf '#include "lib/Handler.h"\nvoid dispatch(Handler<Event>& h) { h.handle(Event()); }\nHandler<Event>* make() { return new Printer; }\n' \
    >>"$work/override-of-a-template-base/app/main.cpp"
printf '#include "lib/Handler.h"\nvoid handle() { Printer p; p.handle(Event()); }\n' \
    >>"$work/override-of-a-template-base/tests/WidgetTest.cpp"
expect override-of-a-template-base pass

tree used-by-a-page-script
add_to_widget used-by-a-page-script 'void takeCommand();'
mkdir -p "$work/used-by-a-page-script/resources"
echo 'bridge.takeCommand();' >"$work/used-by-a-page-script/resources/page.js"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/used-by-a-page-script/tests/WidgetTest.cpp"
expect used-by-a-page-script pass
# A use at the head of a long expression is walked to, however deep its tree.
tree used-deep-in-an-expression
add_to_widget used-deep-in-an-expression 'int level() const;'
echo 'int Widget::level() const { return 1; }' >>"$work/used-deep-in-an-expression/lib/Widget.cpp"
python3 -c 'print("int sum() { return Widget::shared().level()" + " + 1" * 1000 + "; }")' \
    >>"$work/used-deep-in-an-expression/app/main.cpp"
echo 'int level() { return Widget::shared().level(); }' >>"$work/used-deep-in-an-expression/tests/WidgetTest.cpp"
expect used-deep-in-an-expression pass
# A page's script that sends the name as a string to the port that calls it.
tree sent-by-a-page-script
add_to_widget sent-by-a-page-script 'void takeCommand();'
mkdir -p "$work/sent-by-a-page-script/resources"
echo "send('takeCommand', 1);" >"$work/sent-by-a-page-script/resources/page.js"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/sent-by-a-page-script/tests/WidgetTest.cpp"
expect sent-by-a-page-script pass
# The same word as a style's property or a script's own function calls nothing of the program's.
tree named-by-a-style-not-called
add_to_widget named-by-a-style-not-called 'void takeCommand();'
mkdir -p "$work/named-by-a-style-not-called/resources"
printf '<p style="takeCommand: both">x</p>\n<script>function takeCommand() {} takeCommand(); var a = {br: ["takeCommand"]};</script>\n' \
    >"$work/named-by-a-style-not-called/resources/page.html"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/named-by-a-style-not-called/tests/WidgetTest.cpp"
expect named-by-a-style-not-called fail "Widget::takeCommand"

tree an-override
printf '#pragma once\nclass Base\n{\npublic:\n    virtual ~Base() = default;\n    virtual void paint();\n};\nclass Pane : public Base\n{\npublic:\n    void paint() override;\n};\n' \
    >"$work/an-override/lib/Pane.h"
printf '#include "lib/Pane.h"\nvoid repaint(Base& b) { b.paint(); }\nBase* make() { return new Pane; }\n' \
    >>"$work/an-override/app/main.cpp"
printf '#include "lib/Pane.h"\nvoid paint(Pane& p) { p.paint(); }\n' >>"$work/an-override/tests/WidgetTest.cpp"
expect an-override pass

# moc's output calls every slot, invokable, signal and property accessor of a class by number: no
# use by the program. The program reaches them by name (SIGNAL/SLOT, a method's or a property's
# name in a string), wherever the build folder is.
meta_object_tree() { # NAME
    tree "$1"
    cat >"$work/$1/lib/Obj.h" <<'EOF2'
#pragma once
#include <QObject>
#include <QVariant>
class Obj : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ currentLevel NOTIFY changed)
public:
    void work();
    int currentLevel() const;
    Q_INVOKABLE void resetForTests();
public slots:
    void clearForTests();
signals:
    void changed();
};
EOF2
    printf '#include "lib/Obj.h"\nvoid Obj::work() { emit changed(); }\nint Obj::currentLevel() const { return 0; }\nvoid Obj::resetForTests() {}\nvoid Obj::clearForTests() {}\n' \
        >"$work/$1/lib/Obj.cpp"
    echo 'void use(Obj& o) { o.resetForTests(); o.clearForTests(); (void)o.currentLevel(); }' >>"$work/$1/tests/WidgetTest.cpp"
    sed -i '1i #include "lib/Obj.h"' "$work/$1/tests/WidgetTest.cpp"
}
meta_object_tree meta-object-only-tests-use
printf '#include "lib/Obj.h"\nvoid go() { Obj o; o.work(); }\n' >>"$work/meta-object-only-tests-use/app/main.cpp"
expect meta-object-only-tests-use fail "lib/Obj.h:11: Obj::resetForTests is declared"
expect meta-object-only-tests-use fail "lib/Obj.h:13: Obj::clearForTests is declared"
expect meta-object-only-tests-use fail "lib/Obj.h:10: Obj::currentLevel is declared"
expect_built_outside meta-object-only-tests-use fail "lib/Obj.h:11: Obj::resetForTests is declared"
meta_object_tree meta-object-reached-by-name
cat >>"$work/meta-object-reached-by-name/app/main.cpp" <<'EOF2'
#include "lib/Obj.h"
void wire(Obj* a, Obj* b)
{
    a->work();
    QObject::connect(a, SIGNAL(changed()), b, SLOT(clearForTests()));
    QMetaObject::invokeMethod(a, "resetForTests");
    (void)a->property("level");
}
EOF2
expect meta-object-reached-by-name pass
expect_built_outside meta-object-reached-by-name pass
# A comment that names a method as the meta-object would is no call of it.
meta_object_tree meta-object-named-in-a-comment
cat >>"$work/meta-object-named-in-a-comment/app/main.cpp" <<'EOF2'
#include "lib/Obj.h"
// QMetaObject::invokeMethod(o, "resetForTests") was called here once.
void go() { Obj o; o.work(); }
EOF2
expect meta-object-named-in-a-comment fail "lib/Obj.h:11: Obj::resetForTests is declared"
# A class only tests make, which moc's output names.
meta_object_tree meta-object-class-only-tests-make
echo 'void make() { Obj o; o.work(); }' >>"$work/meta-object-class-only-tests-make/tests/WidgetTest.cpp"
expect meta-object-class-only-tests-make fail "lib/Obj.h:4: Obj is declared"

# Only where the framework looks a member up by name does a string name it: a meta-object call's
# argument, the kit's own calls that take a member's name, or a string such a call receives
# through a local or a constant. The same word anywhere else names nothing.
by_name_tree() { # NAME CODE
    meta_object_tree "$1"
    cat >>"$work/$1/app/main.cpp" <<EOF2
#include "lib/Obj.h"
void wire(Obj* a, Obj* b)
{
    a->work();
    QObject::connect(a, SIGNAL(changed()), b, SLOT(clearForTests()));
    (void)a->property("level");
}
$2
EOF2
}
by_name_tree word-elsewhere 'const char* word() { return "resetForTests"; }'
expect word-elsewhere fail "lib/Obj.h:11: Obj::resetForTests is declared"
by_name_tree word-in-another-call 'int length(const char*); int n = length("resetForTests");'
expect word-in-another-call fail "lib/Obj.h:11: Obj::resetForTests is declared"
by_name_tree invoked-through-a-local \
    'void call(Obj* a) { const char* name = "resetForTests"; QMetaObject::invokeMethod(a, name); }'
expect invoked-through-a-local pass
by_name_tree index-of-a-method \
    'int at(Obj* a) { return a->metaObject()->indexOfMethod(QMetaObject::normalizedSignature("resetForTests()")); }'
expect index-of-a-method pass
by_name_tree invoked-through-a-constant 'void call(Obj* a) { QMetaObject::invokeMethod(a, kReset); }'
printf '#pragma once\ninline constexpr const char* kReset = "resetForTests";\n' >"$work/invoked-through-a-constant/lib/Names.h"
sed -i '1i #include "lib/Names.h"' "$work/invoked-through-a-constant/app/main.cpp"
expect invoked-through-a-constant pass
# A name a call receives from its caller cannot be followed: the strings of the call's file count.
by_name_tree invoked-through-a-parameter \
    'void call(Obj* a, const char* n) { QMetaObject::invokeMethod(a, n); } void go(Obj* a) { call(a, "resetForTests"); }'
expect invoked-through-a-parameter pass
by_name_tree parameter-in-another-file 'void call(Obj* a, const char* n) { QMetaObject::invokeMethod(a, n); }'
echo 'const char* word() { return "resetForTests"; }' >"$work/parameter-in-another-file/app/words.cpp"
expect parameter-in-another-file fail "lib/Obj.h:11: Obj::resetForTests is declared"
by_name_tree sent-as-an-action \
    'namespace dw { bool sendAction(const char*, QObject*, QObject*); } void go(Obj* a) { dw::sendAction("resetForTests:", a, nullptr); }'
expect sent-as-an-action pass
# A test that names a member as the meta-object finds it is a test using it.
by_name_tree reached-by-name-only-in-tests ''
sed -i 's|^    Q_INVOKABLE void resetForTests();|&\n    Q_INVOKABLE void rewindForTests();\n    int depthForTests() const;|' \
    "$work/reached-by-name-only-in-tests/lib/Obj.h"
sed -i 's|^    Q_PROPERTY(int level.*|&\n    Q_PROPERTY(int depth READ depthForTests)|' "$work/reached-by-name-only-in-tests/lib/Obj.h"
printf 'void Obj::rewindForTests() {}\nint Obj::depthForTests() const { return 0; }\n' >>"$work/reached-by-name-only-in-tests/lib/Obj.cpp"
echo 'void t(Obj* o) { QMetaObject::invokeMethod(o, "rewindForTests"); (void)o->property("depth"); }' \
    >>"$work/reached-by-name-only-in-tests/tests/WidgetTest.cpp"
expect reached-by-name-only-in-tests fail "Obj::rewindForTests is declared"
expect reached-by-name-only-in-tests fail "Obj::depthForTests is declared"

# A property's name reaches its accessor wherever the program hands it to be looked up by name,
# however it gets there: an animation of the property, a function of another file that hands its
# parameter on, a macro that makes the string of its argument, a constant of a product header.
# A call that only shares a by-name call's name (another class's, an overload by number), and one
# in code the preprocessor leaves out, names nothing.
property_tree() { # NAME CODE
    meta_object_tree "$1"
    cat >>"$work/$1/app/main.cpp" <<'EOF2'
#include "lib/Obj.h"
#include <QMetaProperty>
#include <QPropertyAnimation>
void wire(Obj* a, Obj* b)
{
    a->work();
    QObject::connect(a, SIGNAL(changed()), b, SLOT(clearForTests()));
    QMetaObject::invokeMethod(a, "resetForTests");
}
EOF2
    printf '%b\n' "$2" >>"$work/$1/app/main.cpp"
}
property_cases=$(
    cat <<'CASES'
animated-property pass void go(Obj* a) { new QPropertyAnimation(a, "level", a); }
animated-property-named-later pass void go(Obj* a) { QPropertyAnimation animation; animation.setTargetObject(a); animation.setPropertyName("level"); }
handed-on-by-another-file pass void animate(QObject*, const char*); void go(Obj* a) { animate(a, "level"); }
stringized-by-a-macro pass #define SET(o, m) (o)->setProperty(#m, 1)\nvoid go(Obj* a) { SET(a, level); }
constant-array-of-a-header pass #include "lib/Names.h"\nvoid go(Obj* a) { (void)a->property(kLevel); }
static-constant-of-a-header pass #include "lib/Names.h"\nvoid go(Obj* a) { (void)a->property(kLevel); }
constant-handed-to-a-forwarder pass static void setIt(QObject* o, const char* n) { o->setProperty(n, 1); }\nstatic const char kName[] = "level";\nvoid go(Obj* a) { setIt(a, kName); }
result-of-a-parameter pass static const char* nameFor(int k) { return k ? "level" : "other"; }\nvoid go(Obj* a, int k) { (void)a->property(nameFor(k)); }
lambda-forwarder pass void go(Obj* a) { auto read = [a](const char* n) { return a->property(n); }; (void)read("level"); }
two-levels-of-parameters pass static void set2(QObject* o, const char* n) { o->setProperty(n, 1); }\nstatic void set1(QObject* o, const char* n) { set2(o, n); }\nvoid go(Obj* a) { set1(a, "level"); }
property-of-another-class fail struct Settings { int property(const char*) const { return 0; } }; int go() { return Settings().property("level"); }
property-by-number fail int go(Obj* a, int i) { const char* word = "level"; (void)word; return a->metaObject()->property(i).isValid(); }
property-in-code-left-out fail #ifdef NEVER_DEFINED\nvoid go(Obj* a) { (void)a->property("level"); }\n#endif
CASES
)
while read -r name expected code; do property_tree "$name" "$code"; done <<<"$property_cases"
printf '#pragma once\ninline constexpr char kLevel[] = "level";\n' >"$work/constant-array-of-a-header/lib/Names.h"
printf '#pragma once\nstatic const char* kLevel = "level";\n' >"$work/static-constant-of-a-header/lib/Names.h"
printf '#include <QVariant>\nvoid animate(QObject* o, const char* name) { o->setProperty(name, 1); }\n' \
    >"$work/handed-on-by-another-file/app/animate.cpp"
while read -r name expected code; do
    if [ "$expected" = pass ]; then expect "$name" pass; else expect "$name" fail "lib/Obj.h:10: Obj::currentLevel is declared"; fi
done <<<"$property_cases"

# A test reaches a member of the meta-object by its name other ways too: walking the methods, a
# script it runs.
while read -r name code; do
    by_name_tree "$name" ''
    sed -i 's|^    Q_INVOKABLE void resetForTests();|&\n    Q_INVOKABLE void rewindForTests();|' "$work/$name/lib/Obj.h"
    echo 'void Obj::rewindForTests() {}' >>"$work/$name/lib/Obj.cpp"
    printf '#include <QMetaMethod>\n%s\n' "$code" >>"$work/$name/tests/WidgetTest.cpp"
    expect "$name" fail "Obj::rewindForTests is declared"
done <<'CASES'
test-walks-the-methods bool found(Obj* o) { for (int i = 0; i < o->metaObject()->methodCount(); ++i) if (o->metaObject()->method(i).name() == "rewindForTests") return true; return false; }
test-runs-a-script const char* script = "window.bridge.rewindForTests(1);";
CASES

# A template makes a class it holds by value; one it holds by pointer or reference it does not
# construct, though a call it leaves to that argument still reaches the class.
constructor_tree held-by-pointer
printf '#include <functional>\n#include <vector>\nstd::vector<Widget*> all;\nstd::function<void(Widget&)> each;\nstd::function<void(const Widget*)> one;\n' \
    >>"$work/held-by-pointer/app/main.cpp"
expect held-by-pointer fail "lib/Widget.h:8: Widget::Widget(int) is declared for the product"
constructor_tree held-by-value
printf '#include <vector>\nvoid fill(std::vector<Widget>& all) { all.emplace_back(7); }\n' >>"$work/held-by-value/app/main.cpp"
expect held-by-value pass
tree called-by-a-template-through-a-pointer
add_to_widget called-by-a-template-through-a-pointer 'void takeCommand();'
printf 'template <typename T> struct Runner { void go(T t) { t->takeCommand(); } };\nvoid start() { Runner<Widget*>().go(&Widget::shared()); }\n' \
    >>"$work/called-by-a-template-through-a-pointer/app/main.cpp"
echo 'void command() { Widget::shared().takeCommand(); }' >>"$work/called-by-a-template-through-a-pointer/tests/WidgetTest.cpp"
expect called-by-a-template-through-a-pointer pass

# A macro defined in alternatives (#ifdef, #elif, #else) is defined, not used, by each of them;
# its use in a branch the header keeps, or in another product source, is a use.
macro_alternatives_tree() { # NAME CONDITIONALS
    tree "$1"
    sed -i "s|^#pragma once|#pragma once\n$2|" "$work/$1/lib/Widget.h"
    echo 'int hook() { return WIDGET_TEST_HOOK(); }' >>"$work/$1/tests/WidgetTest.cpp"
}
macro_alternatives_tree macro-in-ifdef-alternatives \
    '#ifdef WIDGET_FAST\n#define WIDGET_TEST_HOOK() 1\n#else\n#define WIDGET_TEST_HOOK() 2\n#endif'
expect macro-in-ifdef-alternatives fail "WIDGET_TEST_HOOK is declared"
macro_alternatives_tree macro-in-elif-alternatives \
    '#if defined(WIDGET_FAST)\n#define WIDGET_TEST_HOOK() 1\n#elif defined(WIDGET_SLOW)\n#define WIDGET_TEST_HOOK() 3\n#else\n#define WIDGET_TEST_HOOK() 2\n#endif'
expect macro-in-elif-alternatives fail "WIDGET_TEST_HOOK is declared"
macro_alternatives_tree macro-redefined-in-its-guard \
    '#ifndef WIDGET_TEST_HOOK\n#define WIDGET_TEST_HOOK() 1\n#else\n#undef WIDGET_TEST_HOOK\n#define WIDGET_TEST_HOOK() 2\n#endif'
expect macro-redefined-in-its-guard fail "WIDGET_TEST_HOOK is declared"
macro_alternatives_tree macro-undefined-in-its-guard \
    '#ifdef WIDGET_TEST_HOOK\n#undef WIDGET_TEST_HOOK\n#endif\n#if !defined(WIDGET_FAST)\n#define WIDGET_TEST_HOOK() 1\n#endif'
expect macro-undefined-in-its-guard fail "WIDGET_TEST_HOOK is declared"
macro_alternatives_tree macro-over-lines-in-its-guard \
    '#ifndef WIDGET_TEST_HOOK\n#define WIDGET_TEST_HOOK() \\\n    1\n#endif'
expect macro-over-lines-in-its-guard fail "WIDGET_TEST_HOOK is declared"
macro_alternatives_tree macro-tested-by-the-header \
    '#define WIDGET_TEST_HOOK() 1\n#ifdef WIDGET_TEST_HOOK\ninline int hooked() { return 1; }\n#endif'
expect macro-tested-by-the-header pass
macro_alternatives_tree macro-used-in-the-header \
    '#ifdef WIDGET_FAST\n#define WIDGET_TEST_HOOK() 1\n#else\n#define WIDGET_TEST_HOOK() 2\n#endif\ninline int hooked() { return WIDGET_TEST_HOOK(); }'
expect macro-used-in-the-header pass
macro_alternatives_tree macro-used-in-code-left-out-of-the-header \
    '#define WIDGET_TEST_HOOK() 1\n#if 0\ninline int hooked() { return WIDGET_TEST_HOOK(); }\n#endif'
expect macro-used-in-code-left-out-of-the-header fail "WIDGET_TEST_HOOK is declared"

# Befriending a class is no use of it; a class only tests define that a product header befriends
# is declared there for tests.
tree befriended-class
add_to_widget befriended-class 'friend class Inspector;'
printf '#pragma once\nclass Inspector\n{\npublic:\n    static int poke();\n};\n' >"$work/befriended-class/lib/Inspector.h"
sed -i '1i #include "lib/Inspector.h"' "$work/befriended-class/lib/Widget.h"
echo 'int poke() { return Inspector::poke(); }' >>"$work/befriended-class/tests/WidgetTest.cpp"
expect befriended-class fail "lib/Inspector.h:2: Inspector is declared"
tree befriended-test-class
add_to_widget befriended-test-class 'friend class WidgetPeeker;'
printf 'class WidgetPeeker\n{\npublic:\n    static bool drawn() { return true; }\n};\n' >>"$work/befriended-test-class/tests/WidgetTest.cpp"
expect befriended-test-class fail "lib/Widget.h:7: WidgetPeeker is declared"
tree befriended-test-header-class
add_to_widget befriended-test-header-class 'friend class WidgetForTesting;'
printf '#pragma once\n#include "lib/Widget.h"\nclass WidgetForTesting\n{\npublic:\n    static bool drawn(Widget&) { return true; }\n};\n' \
    >"$work/befriended-test-header-class/lib/WidgetForTesting.h"
printf '#include "lib/WidgetForTesting.h"\nbool drawn() { return WidgetForTesting::drawn(Widget::shared()); }\n' \
    >>"$work/befriended-test-header-class/tests/WidgetTest.cpp"
expect befriended-test-header-class pass

# A default argument is a use where the function it belongs to is used.
tree default-argument
add_to_widget default-argument 'static int defaultTimes();'
add_to_widget default-argument 'void drawTimes(int times = defaultTimes());'
echo 'int times() { return Widget::defaultTimes(); }' >>"$work/default-argument/tests/WidgetTest.cpp"
expect default-argument fail "Widget::defaultTimes is declared"
cp -r "$work/default-argument" "$work/default-argument-of-a-used-function"
echo 'void twice() { Widget::shared().drawTimes(); }' >>"$work/default-argument-of-a-used-function/app/main.cpp"
expect default-argument-of-a-used-function pass

# A test that calls a function with its default argument uses what the argument names.
cp -r "$work/default-argument" "$work/default-argument-of-a-function-tests-call"
sed -i 's|return Widget::defaultTimes();|Widget::shared().drawTimes(); return 0;|' "$work/default-argument-of-a-function-tests-call/tests/WidgetTest.cpp"
expect default-argument-of-a-function-tests-call fail "Widget::defaultTimes is declared"

# A data member the program reads through a structured binding, or sets in an aggregate's
# initializer (by position or by designator), is used.
fields_tree() { # NAME CODE
    tree "$1"
    printf '#pragma once\nstruct Size\n{\n    int width = 0;\n    int height = 0;\n};\n' >"$work/$1/lib/Size.h"
    printf '#include "lib/Size.h"\n%s\n' "$2" >>"$work/$1/app/main.cpp"
    printf '#include "lib/Size.h"\nint area(const Size& s) { return s.width * s.height; }\n' >>"$work/$1/tests/WidgetTest.cpp"
}
fields_tree fields-bound 'int area(const Size& s) { auto [w, h] = s; return w * h; }'
expect fields-bound pass
fields_tree fields-bound-in-a-loop '#include <vector>
int sum(const std::vector<Size>& all) { int n = 0; for (const auto& [w, h] : all) n += w + h; return n; }'
expect fields-bound-in-a-loop pass
fields_tree fields-initialised-by-position 'Size make() { return Size{1, 2}; }'
expect fields-initialised-by-position pass
fields_tree fields-initialised-by-designator 'Size make() { return {.width = 1, .height = 2}; }'
expect fields-initialised-by-designator pass
fields_tree field-initialised-first 'Size make() { return Size{1}; }'
expect field-initialised-first fail "lib/Size.h:5: Size::height is declared"

# A lone function listed with its parameters is listed as by its name alone.
tree listed-with-parameters
add_to_widget listed-with-parameters 'static void resetShared(int level);'
echo 'void reset() { Widget::resetShared(1); }' >>"$work/listed-with-parameters/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::resetShared(int)\n' \
    >"$work/listed-with-parameters/scripts/names-only-tests-use.txt"
expect listed-with-parameters pass

# A build folder whose generated sources are missing is no tree to judge: the check stops.
meta_object_tree unbuilt
printf '#include "lib/Obj.h"\nvoid go() { Obj o; o.work(); }\n' >>"$work/unbuilt/app/main.cpp"
expect_unbuilt unbuilt error "run scripts/build first"
tree generated-header-missing
sed -i '1i #include "dw_generated_table.h"' "$work/generated-header-missing/app/main.cpp"
expect generated-header-missing error "run scripts/build first"

tree listed
add_to_widget listed 'static void resetShared();'
echo 'void reset() { Widget::resetShared(); }' >>"$work/listed/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::resetShared\n' >"$work/listed/scripts/names-only-tests-use.txt"
expect listed pass

# A listed name without parameters covers each of its overloads.
tree listed-with-overloads
add_to_widget listed-with-overloads 'void poke(int);'
add_to_widget listed-with-overloads 'void poke(double);'
echo 'void poke() { Widget::shared().poke(1); Widget::shared().poke(1.0); }' >>"$work/listed-with-overloads/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::poke\n' >"$work/listed-with-overloads/scripts/names-only-tests-use.txt"
expect listed-with-overloads pass

tree listed-but-used-now
add_to_widget listed-but-used-now 'static void resetShared();'
echo 'void reset() { Widget::resetShared(); }' >>"$work/listed-but-used-now/tests/WidgetTest.cpp"
printf '# the reason it stays\nlib/Widget.h Widget::resetShared\n' >"$work/listed-but-used-now/scripts/names-only-tests-use.txt"
echo 'void start() { Widget::resetShared(); }' >>"$work/listed-but-used-now/app/main.cpp"
expect listed-but-used-now fail "names-only-tests-use.txt:2: lib/Widget.h Widget::resetShared is listed, but the product"

wait
for result in "$work"/run-*.result; do
    if [ -s "$result" ]; then
        cat "$result"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case as expected"
