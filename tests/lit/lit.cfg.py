# End-to-end tests: each fixture runs the built tevkoc and checks its output with FileCheck.
import os
import subprocess
import lit.formats

config.name = "tevkoc"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".py", ".test"]
config.excludes = ["Inputs", "helpers", "lit.cfg.py", "lit.site.cfg.py"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = config.tevko_obj_root

config.substitutions.append(("%tevkoc", os.path.join(config.tevko_bin_dir, "tevkoc")))
config.substitutions.append(("%FileCheck", config.tevko_filecheck))
# A launcher such as a pyenv shim takes seconds to start on a loaded machine,
# and the fixtures run python hundreds of times: the interpreter it stands
# for is asked once and run directly.
_python = subprocess.run([config.tevko_python, "-c", "import sys; print(sys.executable)"],
                         capture_output=True, text=True).stdout.strip() or config.tevko_python
config.substitutions.append(("%python", _python))
config.substitutions.append(("%fixtures", os.path.join(config.tevko_src_root, "tests", "fixtures")))
config.substitutions.append(("%helpers", os.path.join(config.tevko_src_root, "tests", "lit", "helpers")))
# The optimiser switch must not leak in from the caller's environment.
config.environment.pop("TEVKO_NO_OPT", None)

# Whether a test's command can see a directory as read-only (a private
# read-only mount, or, for a user other than root, a directory without write
# permission): tests that need one say REQUIRES: read-only-dir.
_helpers = os.path.join(config.tevko_src_root, "tests", "lit", "helpers")
if subprocess.call([_python, os.path.join(_helpers, "read_only.py"), "--probe"]) == 0:
    config.available_features.add("read-only-dir")
