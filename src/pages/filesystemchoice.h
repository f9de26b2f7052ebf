#pragma once

class QComboBox;

// The data and ISO tabs' file-system choice. Every disc and image has ISO 9660 with Rock
// Ridge and Joliet (Linux, macOS and Windows read its long names); the second choice adds
// UDF over the same files, for players and systems that look for UDF. Two choices, as two
// things differ; "ISO 9660 + Joliet" by default.
void addFileSystemChoices(QComboBox *box);
