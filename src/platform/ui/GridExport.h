#pragma once
// The grid export of the control pack: writes what a table view shows (its visible columns in
// their order with their captions, its records in view order with every group expanded, or only
// the selected records) into an XLS, HTML, XML or text file. The extension of the given name is
// replaced by the kind's. Throws EFileError; a failed export leaves no file behind.
#include "platform/core/TableFileWriter.h"

#include <QString>

class GridTableView;
class GridColumn;

namespace GridExport {

using Format = TableFileWriter::Format;

// Returns the name of the file written; cutCells (when given) gets the number of workbook cells
// whose text was longer than a cell holds and was cut.
QString ExportGridToFile(const QString& fileName, GridTableView* view, Format format, bool expandAll, bool saveAll,
                         int* cutCells = nullptr);

// The text (and number) of one cell as the export writes it.
TableFileWriter::Cell CellOf(GridTableView* view, int recordIndex, GridColumn* column);

// What a picture cell holds in the exported file.
QString PictureText();

}
