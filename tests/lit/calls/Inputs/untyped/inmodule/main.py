import helper

helper.report()
