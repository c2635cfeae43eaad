{ An independent reader and writer of the XML data packet: Free Pascal's TBufDataset.
  cdscheck read FILE   loads FILE and prints its columns (FIELD name type size) and rows (ROW
                       values separated by tabs, <NULL> for NULL)
  cdscheck write FILE  saves a fixed table with NULLs, umlauts, 64-bit values and a memo }
program cdscheck;
{$mode objfpc}{$H+}{$codepage utf8}
uses {$ifdef unix}cwstring,{$endif} Classes, SysUtils, DB, BufDataset, XMLDatapacketReader;
var
  ds: TBufDataset;
  i: integer;
  line: string;
begin
  DefaultSystemCodePage := CP_UTF8;
  SetMultiByteConversionCodePage(CP_UTF8);
  DefaultFormatSettings.DecimalSeparator := '.';
  ds := TBufDataset.Create(nil);
  try
    if ParamStr(1) = 'read' then
    begin
      ds.FileName := ParamStr(2);
      ds.Open;
      for i := 0 to ds.FieldDefs.Count - 1 do
        writeln('FIELD'#9, ds.FieldDefs[i].Name, #9, FieldTypeNames[ds.FieldDefs[i].DataType], #9, ds.FieldDefs[i].Size);
      ds.First;
      while not ds.EOF do
      begin
        line := 'ROW';
        for i := 0 to ds.Fields.Count - 1 do
          if ds.Fields[i].IsNull then line := line + #9'<NULL>'
          else line := line + #9 + ds.Fields[i].AsString;
        writeln(line);
        ds.Next;
      end;
    end
    else if ParamStr(1) = 'write' then
    begin
      ds.FieldDefs.Add('ID', ftInteger);
      ds.FieldDefs.Add('NAME', ftString, 40);
      ds.FieldDefs.Add('BIG', ftLargeint);
      ds.FieldDefs.Add('OK', ftBoolean);
      ds.FieldDefs.Add('PREIS', ftFloat);
      ds.FieldDefs.Add('KLEIN', ftSmallint);
      ds.FieldDefs.Add('NOTIZ', ftMemo);
      ds.CreateDataset;
      ds.Append;
      ds.FieldByName('ID').AsInteger := 1;
      ds.FieldByName('NAME').AsString := 'Müller & "Söhne" <Ä>';
      ds.FieldByName('BIG').AsLargeInt := 9223372036854775807;
      ds.FieldByName('OK').AsBoolean := True;
      ds.FieldByName('PREIS').AsFloat := 23.89;
      ds.FieldByName('KLEIN').AsInteger := -32768;
      ds.FieldByName('NOTIZ').AsString := 'Zeile 1'#13#10'Zeile 2 ß';
      ds.Post;
      ds.Append;
      ds.FieldByName('ID').AsInteger := 2;
      ds.FieldByName('OK').AsBoolean := False;
      ds.Post;
      ds.MergeChangeLog;
      ds.SaveToFile(ParamStr(2), dfXML);
    end;
  finally
    ds.Free;
  end;
end.
