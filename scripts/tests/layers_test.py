#!/usr/bin/env python3
"""The layer check on the build, then on a table of small trees (configured
and built, so that the check reads what the compiler read) that each break
one layer rule: the check must refuse each break and name the unit, the file
and the include or link.

Usage: layers_test.py <build folder>
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "check-layers")

# A tree of four layers: low, the dialogs (a folder of two units: dialogs
# and the prompts target above high), high, and a driver over the dialogs.
LAYERS = """\
low:
dialogs: low
driver: low dialogs load:high
high: low dialogs
qel_dialogs_prompts: low dialogs high
"""

TOP = """\
cmake_minimum_required(VERSION 3.16)
project(layers_tree CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS OFF)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake)
include(QelLayers)
foreach(folder low dialogs high driver extra testing)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  endif()
endforeach()
qel_write_layer_uses()
"""


def library(name, sources, links=""):
    return (f"add_library({name} STATIC {' '.join(sources)})\n"
            f"target_include_directories({name} PUBLIC ${{CMAKE_CURRENT_SOURCE_DIR}}/include)\n"
            + (f"target_link_libraries({name} PUBLIC {links})\n" if links else ""))


BASE = {
    "scripts/layers.txt": LAYERS,
    "CMakeLists.txt": TOP,
    "low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"]),
    "low/include/low/Low.h": "#pragma once\nint Low();\n",
    "low/src/Low.cpp": '#include "low/Low.h"\n#include <string>\nint Low() { return 1; }\n',
    "dialogs/CMakeLists.txt":
        library("qel_dialogs", ["src/Dialogs.cpp"], "qel_low")
        + "add_library(qel_dialogs_prompts STATIC src/Prompts.cpp)\n"
          "target_link_libraries(qel_dialogs_prompts PUBLIC qel_dialogs qel_high)\n",
    "dialogs/include/dialogs/Dialogs.h": "#pragma once\nint Dialogs();\n",
    "dialogs/include/dialogs/Prompts.h": "#pragma once\nint Prompts();\n",
    "dialogs/src/Dialogs.cpp": '#include "dialogs/Dialogs.h"\n#include "low/Low.h"\nint Dialogs() { return Low(); }\n',
    "dialogs/src/Prompts.cpp": '#include "dialogs/Prompts.h"\n#include "high/High.h"\nint Prompts() { return High(); }\n',
    "high/CMakeLists.txt": library("qel_high", ["src/High.cpp"], "qel_dialogs")
                           + "add_library(Tree::high ALIAS qel_high)\n"
                           + "add_library(qel_high_objects OBJECT src/High.cpp)\n"
                           + "target_include_directories(qel_high_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include\n"
                             "  ${CMAKE_SOURCE_DIR}/dialogs/include ${CMAKE_SOURCE_DIR}/low/include)\n"
                           + "add_library(qel_high_module SHARED src/High.cpp)\n"
                           + "target_link_libraries(qel_high_module PRIVATE qel_high)\n",
    "high/include/high/High.h": "#pragma once\nint High();\n",
    "high/src/High.cpp": '#include "high/High.h"\n#include "dialogs/Dialogs.h"\nint High() { return Dialogs(); }\n',
    "driver/CMakeLists.txt": library("qel_driver", ["src/Driver.cpp"], "qel_dialogs"),
    "driver/include/driver/Driver.h": "#pragma once\n#include \"dialogs/Dialogs.h\"\nint Driver();\n",
    "driver/src/Driver.cpp": '#include "driver/Driver.h"\nconst char* Module() { return "libqel_high_module.so"; }\n'
                             'int Driver() { return Dialogs(); }\n',
    "low/src/Tool.cpp": "int main() { return 0; }\n",
}


def tool(links="", more=""):
    """low's CMakeLists with a program of low that links `links`."""
    return (library("qel_low", ["src/Low.cpp"]) + more
            + "add_executable(qel_low_tool src/Tool.cpp)\n"
            + (f"target_link_libraries(qel_low_tool PRIVATE {links})\n" if links else ""))


# name, the files the break changes, a line the check must print.
BREAKS = [
    ("header of a target above, in a folder below",
     {"driver/src/Driver.cpp": '#include "driver/Driver.h"\n#include "dialogs/Prompts.h"\nint Driver() { return Prompts(); }\n'},
     "driver may not use qel_dialogs_prompts: driver/src/Driver.cpp:2 includes dialogs/Prompts.h"),
    ("relative include of a header above",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include "../../high/include/high/High.h"\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp:2 includes ../../high/include/high/High.h"),
    ("relative include from a header",
     {"low/include/low/Low.h": '#pragma once\n#include "../../../dialogs/include/dialogs/Dialogs.h"\nint Low();\n'},
     "low may not use dialogs: low/include/low/Low.h:2 includes ../../../dialogs/include/dialogs/Dialogs.h"),
    ("link through a generator expression",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"], "$<BUILD_INTERFACE:qel_high>")},
     "low may not use high: qel_low links qel_high"),
    ("link through an alias",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"], "Tree::high")},
     "low may not use high: qel_low links qel_high"),
    ("plain link",
     {"driver/CMakeLists.txt": library("qel_driver", ["src/Driver.cpp"], "qel_dialogs qel_high")},
     "driver may not use high: qel_driver links qel_high"),
    ("include of a header above",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include <high/High.h>\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp:2 includes high/High.h"),
    ("include in a folder's header",
     {"driver/include/driver/Driver.h": '#pragma once\n#include "high/High.h"\nint Driver();\n'},
     "driver may not use high: driver/include/driver/Driver.h:2 includes high/High.h"),
    # What only the compiler reads: the includes of the build's dependency log.
    ("include through a macro",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#define HIGH "../../high/include/high/High.h"\n#include HIGH\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp includes high/include/high/High.h"),
    ("include after a comment",
     {"low/src/Low.cpp": '#include "low/Low.h"\n/* the upper layer */ #include "../../high/include/high/High.h"\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp includes high/include/high/High.h"),
    ("include continued with a backslash",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include \\\n"../../high/include/high/High.h"\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp includes high/include/high/High.h"),
    ("include_next",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include_next "../../high/include/high/High.h"\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp includes high/include/high/High.h"),
    ("generated header in the build folder",
     {"high/CMakeLists.txt": BASE["high/CMakeLists.txt"]
      + 'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/include/high/Generated.h "#pragma once\\nint Generated();\\n")\n',
      "low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"])
      + "target_include_directories(qel_low PRIVATE ${CMAKE_BINARY_DIR}/high/include)\n",
      "low/src/Low.cpp": '#include "low/Low.h"\n#include "high/Generated.h"\nint Low() { return 1; }\n'},
     "low may not use high: low/src/Low.cpp includes high/include/high/Generated.h"),
    ("generated source in the build folder",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp", "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp"])
      + 'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/Made.cpp "#include \\"${CMAKE_SOURCE_DIR}/high/include/high/High.h\\"\\n")\n'},
     "low may not use high: build/low/Made.cpp includes high/include/high/High.h"),
    ("source given through a generator expression",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp", "$<1:${CMAKE_CURRENT_SOURCE_DIR}/src/More.cpp>"]),
      "low/src/More.cpp": '#include "../../high/include/high/High.h"\n'},
     "low may not use high: low/src/More.cpp includes high/include/high/High.h"),
    ("product source in a folder named tests",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp", "tests/Probe.cpp"]),
      "low/tests/Probe.cpp": '#include "../../high/include/high/High.h"\n'},
     "low may not use high: low/tests/Probe.cpp"),
    ("include through a macro beside a header of a unit that may use it",
     {"scripts/layers.txt": LAYERS.replace("driver: low dialogs load:high", "driver: low high load:high"),
      "driver/CMakeLists.txt": library("qel_driver", ["src/Driver.cpp"], "qel_high"),
      "driver/include/driver/Driver.h": "#pragma once\nint Driver();\n",
      "driver/src/Driver.cpp": '#include "driver/Driver.h"\n#include "high/High.h"\n#define DIALOGS "dialogs/Dialogs.h"\n'
                               '#include DIALOGS\nint Driver() { return Dialogs() + High(); }\n'},
     "driver may not use dialogs: driver/src/Driver.cpp includes dialogs/include/dialogs/Dialogs.h"),
    ("product header in a folder named tests",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include "../tests/Probe.h"\nint Low() { return 1; }\n',
      "low/tests/Probe.h": '#pragma once\n#include "../../high/include/high/High.h"\n'},
     "low may not use high: low/tests/Probe.h:2 includes ../../high/include/high/High.h"),
    ("header of another unit's folder named tests",
     {"low/src/Low.cpp": '#include "low/Low.h"\n#include "../../high/tests/Helper.h"\nint Low() { return 1; }\n',
      "high/tests/Helper.h": '#pragma once\nint Helper();\n'},
     "low may not use high: low/src/Low.cpp:2 includes ../../high/tests/Helper.h"),
    # What the link lines CMake generates hold (its file API).
    ("link name built inside a generator expression",
     {"low/CMakeLists.txt": tool("qel_low qel_$<1:high>")},
     "low may not use high: qel_low_tool links qel_high"),
    ("link option",
     {"low/CMakeLists.txt": tool(more="", links="qel_low")
      + "target_link_options(qel_low_tool PRIVATE $<TARGET_FILE:qel_high>)\n"},
     "low may not use high: qel_low_tool links qel_high"),
    ("imported interface target that forwards a library above",
     {"low/CMakeLists.txt": tool("Tree::upper", "add_library(Tree::upper INTERFACE IMPORTED)\n"
                                 "set_target_properties(Tree::upper PROPERTIES INTERFACE_LINK_LIBRARIES qel_high)\n")},
     "low may not use high: qel_low_tool links qel_high"),
    ("interface library of testing/ that forwards a library above",
     {"low/CMakeLists.txt": tool("qel_test_upper"),
      "testing/CMakeLists.txt": "add_library(qel_test_upper INTERFACE)\n"
                                "target_link_libraries(qel_test_upper INTERFACE qel_high)\n"},
     "low may not use high: qel_low_tool links qel_high"),
    ("library's link name built by a generator expression",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"], "qel_$<IF:1,high,low>")},
     "low may not use high: qel_low links qel_high"),
    ("library's link name made by a case generator expression",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"], "$<LOWER_CASE:QEL_HIGH>")},
     "low may not use high: qel_low links qel_high"),
    ("library that links an imported interface target forwarding a library above",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"], "Tree::upper")
      + "add_library(Tree::upper INTERFACE IMPORTED)\n"
        "set_target_properties(Tree::upper PROPERTIES INTERFACE_LINK_LIBRARIES qel_high)\n"},
     "low may not use high: qel_low links qel_high"),
    ("linker option naming an archive by its file name",
     {"low/CMakeLists.txt": tool(links="qel_low")
      + "target_link_options(qel_low_tool PRIVATE -Wl,-L${CMAKE_BINARY_DIR}/high,-l:libqel_high.a)\n"},
     "low may not use high: qel_low_tool links qel_high"),
    ("objects of an OBJECT library above",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp", "$<TARGET_OBJECTS:qel_high_objects>"])},
     "low may not use high: qel_low links qel_high_objects"),
    ("library loaded by name at run time",
     {"low/src/Low.cpp": '#include "low/Low.h"\nconst char* Module() { return "/usr/lib/libqel_high_module.so"; }\n'
                         'int Low() { return 1; }\n'},
     "low may not use load:high: low/src/Low.cpp:2 loads libqel_high_module.so"),
    ("library loaded by a name split over two literals",
     {"low/src/Low.cpp": '#include "low/Low.h"\nconst char* Module() { return "libqel_high"\n  /* the module */ "_module.so"; }\n'
                         'int Low() { return 1; }\n'},
     "low may not use load:high: low/src/Low.cpp:2 loads libqel_high_module.so"),
    ("library loaded by a name with escapes in a raw and a plain literal",
     {"low/src/Low.cpp": '#include "low/Low.h"\nconst char* Module() { return R"(libqel_)" "\\x68igh_module.so"; }\n'
                         'int Low() { return 1; }\n'},
     "low may not use load:high: low/src/Low.cpp:2 loads libqel_high_module.so"),
    ("versioned library loaded by its name without the version",
     {"high/CMakeLists.txt": BASE["high/CMakeLists.txt"]
      + "set_target_properties(qel_high_module PROPERTIES VERSION 1.2 SOVERSION 1)\n",
      "low/src/Low.cpp": '#include "low/Low.h"\nconst char* Module() { return "libqel_high_module.so.1"; }\n'
                         'int Low() { return 1; }\n'},
     "low may not use load:high: low/src/Low.cpp:2 loads libqel_high_module.so.1"),
    ("library loaded by the file name a definition gives",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"])
      + 'target_compile_definitions(qel_low PRIVATE MODULE="$<TARGET_FILE_NAME:qel_high_module>")\n'},
     "low may not use load:high: qel_low defines MODULE loads libqel_high_module.so"),
    ("library loaded by the name a generated header gives",
     {"low/CMakeLists.txt": library("qel_low", ["src/Low.cpp"])
      + "target_include_directories(qel_low PRIVATE ${CMAKE_CURRENT_BINARY_DIR})\n"
      + 'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/Module.h "#define MODULE \\"libqel_high_module.so\\"\\n")\n',
      "low/src/Low.cpp": '#include "low/Low.h"\n#include "Module.h"\nconst char* Module() { return MODULE; }\nint Low() { return 1; }\n'},
     "low may not use load:high: low/Module.h:1 loads libqel_high_module.so"),
    ("a unit that layers.txt does not list",
     {"extra/CMakeLists.txt": library("qel_extra", ["src/Extra.cpp"], "qel_low"),
      "extra/src/Extra.cpp": "int Extra() { return 0; }\n"},
     "extra: not in scripts/layers.txt"),
]


def make_tree(folder, changes):
    files = dict(BASE)
    files.update(changes)
    for rel, text in files.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(folder, "cmake"), exist_ok=True)
    with open(os.path.join(ROOT, "cmake", "QelLayers.cmake"), encoding="utf-8") as f:
        layers = f.read()
    with open(os.path.join(folder, "cmake", "QelLayers.cmake"), "w", encoding="utf-8") as f:
        f.write(layers)


def check_tree(changes):
    """(exit status, output) of the check on a tree with the changes."""
    with tempfile.TemporaryDirectory(prefix="layers-") as folder:
        make_tree(folder, changes)
        build = os.path.join(folder, "build")
        query = os.path.join(build, ".cmake", "api", "v1", "query")
        os.makedirs(query)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        configure = subprocess.run(["cmake", "-S", folder, "-B", build, "-G", "Ninja"],
                                   capture_output=True, text=True)
        if configure.returncode != 0:
            return None, configure.stdout + configure.stderr
        # Built as far as it goes: a tree whose break does not compile (an
        # include the target has no folder for) is checked on its sources.
        subprocess.run(["cmake", "--build", build, "--", "-k", "0"], capture_output=True, text=True)
        run = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = []
    if not os.path.isfile(os.path.join(sys.argv[1], ".ninja_deps")):
        failures.append(f"{sys.argv[1]} has no dependency log: the check runs on a built tree")
    if not os.path.isdir(os.path.join(sys.argv[1], ".cmake", "api", "v1", "reply")):
        failures.append(f"{sys.argv[1]} has no file API reply: configure it with the query in place (make build)")
    real = subprocess.run([sys.executable, CHECK, sys.argv[1]], capture_output=True, text=True)
    print(real.stdout + real.stderr, end="")
    if real.returncode != 0:
        failures.append("the build breaks its layers")

    cases = [("the tree as it is", {}, None)] + BREAKS
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda case: check_tree(case[1]), cases))
    for (name, _, expected), (status, output) in zip(cases, results):
        if status is None:
            failures.append(f"{name}: the tree did not configure:\n{output}")
        elif expected is None:
            if status != 0:
                failures.append(f"{name}: refused:\n{output}")
        elif status != 1 or not any(line.startswith(f"check-layers: {expected}")
                                     for line in output.splitlines()):
            failures.append(f"{name}: expected 'check-layers: {expected}', got (exit {status}):\n{output}")
        else:
            print(f"refused, as it must be: {name}")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
